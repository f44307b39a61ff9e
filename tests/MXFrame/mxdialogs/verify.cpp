// mxdialogs --sign-properties|--batch-verify|--certificate FILE [--grab OUT]:
// verifies FILE's signatures with the loaded seal components and shows the
// signature properties of the first, the batch verification of all, or the
// certificate of the first signer.  With --grab the first window that opens
// (dialog or message box) is saved as OUT and closed; MXDIALOGS_TAB=N
// opens the certificate on its page N.
#include "verify.h"

#include "MXBatchVeriftyDlg.h"
#include "MXCerPropertyDlg.h"
#include "MXDocManager.h"
#include "MXDocSignatureManager.h"
#include "MXDocument.h"
#include "MXSign.h"
#include "MXSignPropertyDlg.h"
#include "MXSignatureDlg.h"
#include "MXTinyTabWidget.h"
#include "MXVerifyEntry.h"
#include "OESPluginManager.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace {

// Saves the first modal window as OUT once it is on screen and closes it.
void grabFirstModal(QObject *owner, const QString &out)
{
    auto *poll = new QTimer(owner);
    poll->setInterval(100);
    QObject::connect(poll, &QTimer::timeout, owner, [poll, out]() {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        poll->stop();
        QApplication::processEvents();
        const bool saved = modal->grab().save(out);
        std::printf("%s %s (%s, %d x %d)\n", saved ? "grabbed" : "cannot write", qPrintable(out),
                    modal->metaObject()->className(), modal->width(), modal->height());
        QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
        QMetaObject::invokeMethod(modal, "close", Qt::QueuedConnection);
    });
    poll->start();
}

void printRows(const QVector<stVerifySignData *> &rows)
{
    for (const stVerifySignData *row : rows) {
        const MXVerifyResult result = MXVerifyResult::fromRow(*row);
        std::printf("%s: %s %s\n", qPrintable(row->company), qPrintable(result.text()),
                    qPrintable(result.changedText().replace('\n', ' ')));
    }
}

} // namespace

int runVerify(const QString &mode, const QString &path, const QString &grab)
{
    MXDocManager::instance();
    MXDocument doc;
    if (!doc.open(path)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 1;
    }
    QWidget frame;
    MXSign sign(&frame);
    if (!sign.Load())
        std::fprintf(stderr, "no seal component loaded\n");
    QVector<stOESinterface *> components;
    sign.getallOESList(components);
    QVector<stVerifySignData *> rows;
    MXDocSignatureManager *signatures = doc.getSignatureManager();
    signatures->loadAllSign();
    signatures->batchVerifySign(sign.defaultProvider(), components, rows);
    qDeleteAll(components);
    printRows(rows);
    if (!grab.isEmpty())
        grabFirstModal(&sign, grab);

    if (mode == QLatin1String("batch-verify")) {
        sign.ShowBatchVeriftyDlg(rows);
        return 0;
    }
    if (rows.isEmpty()) {
        std::printf("no signature\n");
        return 0;
    }
    stVerifySignData *first = rows.takeFirst();
    qDeleteAll(rows);
    if (mode == QLatin1String("sign-properties")) {
        sign.ShowPropertyDlg(first);
        return 0;
    }
    const std::unique_ptr<MXVerifyEntry> entry =
        MXVerifyEntry::take(first, sign.pluginManager(), first->providerName, &frame);
    MXCerPropertyDlg dialog(entry->certificate.get(), &frame, entry->signInstant());
    // MXDIALOGS_TAB=1 opens the detail page, 2 the statement (for grabs).
    dialog.tabs()->setCurrentIndex(qEnvironmentVariableIntValue("MXDIALOGS_TAB"));
    dialog.doModel();
    return 0;
}
