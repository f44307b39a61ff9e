// Fixtures of the OFD window's seal tests: a signature manager that records
// what the window asks of it and answers as the test says, a fake document
// that counts its saves, and a window over them with stub seal components.
#ifndef SEALWINDOWTEST_H
#define SEALWINDOWTEST_H

#include "fakedocument.h"
#include "mainframetest.h"
#include "signtest.h"

#include "MXDocSignatureManager.h"
#include "MXSign.h"
#include "OfdChildFrame.h"

#include <QPointer>

namespace SealWindowTest {

using MirvexTest::FakeDocumentPrivate;

// Acts as the signature manager behind the window: requests leave their arguments or a count in
// public fields, and answers come from fields that a test sets beforehand. SealWindow wires the
// pieces together: it hands a SavingDocument to the MXDocument, installs a RecordingSeals as the
// fake's m_signatureManager and only then lets the OfdChildFrame load the document. Requests that
// reach the manager through that document therefore end in these records, and saves end in the
// counter of SavingDocument.
class RecordingSeals : public MXDocSignatureManager
{
public:
    // addSignature fills this by position in a brace list, so the order of the fields must match
    // the order there.
    struct Added
    {
        int page;
        QPoint point;
        int mode;
        int positionMode;
        QString pageRange;
        float width;
        // This and the next two fields are -1 when the call's mode was not 1.
        int rangeKind;
        int distribution;
        int firstShare;
        QString customList;
    };

    explicit RecordingSeals(MXDocument *doc) : MXDocSignatureManager(doc) {}

    bool hasSign(int, QPoint) override { return false; }
    void *verifySignature(int, QPoint, stSignature *, bool online) override
    {
        (online ? verifiedOnline : verifiedOffline)++;
        return nullptr;
    }
    std::shared_ptr<MXOnlineQuestion> prepareOnlineCheck(int, QPoint, stSignature *) override { return question; }
    // Keeps the pointer itself, so a test can compare it with `question`; the two verify counters
    // do not move here.
    void *verifySignatureAnswered(int, QPoint, stSignature *, const std::shared_ptr<MXOnlineQuestion> &given) override
    {
        answeredWith.append(given);
        return nullptr;
    }
    QString deleteSignature(int page, QPoint point, stSignature *) override
    {
        // The deletion is only noted: `signatures` stays as it was, and so does getSignCount().
        deleted.append({page, point});
        return QString();
    }
    void deleteAllSignature(QVector<stOESinterface *> &components) override
    {
        deleteAllWith = components.size();
        // With signatures = 3 and keepOnDeleteAll = 1, getSignCount() answers 1 afterwards, like a
        // deletion that left one behind.
        signatures = keepOnDeleteAll;
    }
    bool addSignature(int page, QPoint point, stSignature *sign, int mode) override
    {
        // The cast is unchecked and relies on mode 1 coming with an stCrossSignature.
        const auto *cross = mode == 1 ? static_cast<stCrossSignature *>(sign) : nullptr;
        added.append({page, point, mode, sign->positionMode, sign->pageRange, sign->width,
            cross ? cross->pageRangeKind : -1, cross ? cross->distributionKind : -1,
            cross ? cross->firstPageShare : -1, cross ? cross->customList : QString()});
        // Refused attempts are in `added` too, because the record is made before this test.
        if (!accept) {
            emit addSignatureFail(QStringLiteral("不能对当前文档应用该印章！"));
            return false;
        }
        emit addSignatureSuccess(sealName);
        return true;
    }
    QString getProviderName(int, QPoint) override { return QString(); }
    void autoVerifySign(QVector<stOESinterface *> &) override { ++autoVerified; }
    void batchVerifySign(QString, QVector<stOESinterface *> &, QVector<stVerifySignData *> &rows) override
    {
        for (const auto &row : qAsConst(rowsToGive)) {
            auto *copy = new stVerifySignData;
            copy->verified = row.verified;
            copy->report = row.report;
            copy->signDate = row.signDate;
            // Comes from calloc, so whoever releases the row must use free() for it; this class
            // keeps no pointer to the row.
            copy->sealData = static_cast<unsigned char *>(std::calloc(8, 1));
            copy->sealDataLen = 4;
            rows.append(copy);
        }
    }
    void loadAllSign() override
    {
        ++loads;
        // A change to `list` shows in m_signList only after the next load.
        m_signList = list;
    }
    int getSignCount() override { return signatures; }

    struct Row
    {
        bool verified;
        QString report;
        QString signDate;
    };
    QList<Added> added;
    QList<QPair<int, QPoint>> deleted;
    QList<Row> rowsToGive;
    QList<MXSignatureInfo> list;
    QString sealName = QStringLiteral("甲章");
    // The online question the manager gives, and the answers it was
    // handed back.
    std::shared_ptr<MXOnlineQuestion> question;
    QList<std::shared_ptr<MXOnlineQuestion>> answeredWith;
    int verifiedOffline = 0;
    int verifiedOnline = 0;
    bool accept = true;
    int signatures = 0;
    int keepOnDeleteAll = 0;
    // -1 means deleteAllSignature() was not called; 0 is a call without components.
    int deleteAllWith = -1;
    int autoVerified = 0;
    int loads = 0;
};

// A fake document of a local file that counts its saves.
class SavingDocument : public FakeDocumentPrivate
{
public:
    SavingDocument(MXDocument *doc, const QVector<QSize> &sizes, const QString &path)
        : FakeDocumentPrivate(doc, sizes)
    {
        m_originFileName = path;
        m_localPath = path;
        m_fileName = path;
        setProperty(QStringLiteral("PermsEdit"), true);
        setProperty(QStringLiteral("PermsSignature"), true);
    }
    bool save() override
    {
        // Failed saves count as well; only a successful one resets the document's status.
        ++saves;
        if (saveAnswer)
            changeDocStatus(false);
        return saveAnswer;
    }
    int saves = 0;
    bool saveAnswer = true;
};

// An OFD window over a fake document of five 800 x 1000 pages and the
// recording manager, in a shown frame.
struct SealWindow
{
    MainFrameTest::FrameWindow shown;
    MXDocument doc;
    SavingDocument *fake = nullptr;
    RecordingSeals *seals = nullptr;
    QPointer<OfdChildFrame> window;

    explicit SealWindow(const QString &path, bool withDocument = true)
    {
        shown.top->resize(1000, 700);
        shown.top->show();
        fake = new SavingDocument(&doc, QVector<QSize>(5, QSize(800, 1000)), path);
        doc.adoptImplementationForTest(fake);
        seals = new RecordingSeals(&doc);
        // Must come before loadCloudFile(), so that the window already meets the recording manager
        // while loading.
        fake->m_signatureManager = seals;
        window = new OfdChildFrame(shown.frame, false);
        if (withDocument)
            window->loadCloudFile(&doc);
    }
    ~SealWindow()
    {
        fake->release();
        // The QPointer is null if the window has already gone, and deleting null does nothing.
        // Otherwise the window goes while `doc` and the frame still exist, since members are
        // destroyed after this body.
        delete window.data();
    }

    // The window's signing service over these components.
    MXSign *useComponents(const SignTest::Components &components)
    {
        // The stubs lie in the temporary folder of `components`, which must therefore outlive the
        // service's use of them.
        auto *sign = new MXSign(shown.frame, components.manager());
        window->setSignService(sign);
        return sign;
    }
};

} // namespace SealWindowTest

#endif // SEALWINDOWTEST_H
