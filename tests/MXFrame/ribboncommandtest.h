// Helpers of the document windows' command tests: sending ribbon events,
// reading control states, the ids a ribbon description declares, and a
// catcher that notes and closes the dialogs, boxes and pop-ups a command
// shows.
#ifndef RIBBONCOMMANDTEST_H
#define RIBBONCOMMANDTEST_H

#include "MXButton.h"
#include "MXFixedChildFrame.h"
#include "MXMessageBox.h"
#include "MXRibbonBar.h"
#include "MXRibbonControl.h"
#include "OfdChildFrame.h"
#include "PdfChildFrame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QSet>
#include <QLabel>
#include <QTimer>
#include <QXmlStreamReader>

namespace RibbonTest {

// Sends a ribbon event to whichever kind of document window it is, from
// an object of that name.
inline void send(MXFixedChildFrame *window, const QString &id, const QString &signature,
    QList<void *> values = {})
{
    QObject source;
    source.setObjectName(id);
    if (auto *ofd = qobject_cast<OfdChildFrame *>(window))
        ofd->onRibbonControlEvent(&source, signature, values);
    else if (auto *pdf = qobject_cast<PdfChildFrame *>(window))
        pdf->onRibbonControlEvent(&source, signature, values);
}

// The reading-mode buttons of modes 0 to 3.
const char *const kModeButtons[] = {"page_button_dylx", "page_button_dy", "page_button_sylx", "page_button_sy"};

inline MXRibbonControl *control(MXFixedChildFrame *window, const char *id)
{
    return window->ribbonBar() ? window->ribbonBar()->findChild<MXRibbonControl *>(QLatin1String(id)) : nullptr;
}

template <class Widget>
Widget *contentOf(MXFixedChildFrame *window, const char *id)
{
    MXRibbonControl *found = control(window, id);
    return found ? qobject_cast<Widget *>(found->contentWidget()) : nullptr;
}

inline bool enabled(MXFixedChildFrame *window, const char *id)
{
    return window->getControlProp(QLatin1String(id), QStringLiteral("enabled")).toBool();
}

// Clicks the button of that id as a person would.
inline bool clickRibbonButton(MXFixedChildFrame *window, const char *id)
{
    MXRibbonControl *found = control(window, id);
    auto *button = found ? qobject_cast<QAbstractButton *>(found->contentWidget()) : nullptr;
    if (!button)
        return false;
    button->click();
    return true;
}

inline bool checked(MXFixedChildFrame *window, const char *id)
{
    MXRibbonControl *found = control(window, id);
    auto *button = found ? qobject_cast<QAbstractButton *>(found->contentWidget()) : nullptr;
    return button && button->isChecked();
}

// The ids of a ribbon description that a user can fire: controls, menu
// entries without a pop-up of their own, pop-up entries, recent files and
// quick-access buttons.  An entry that holds a pop-up takes the pop-up's
// id and only opens it.
inline QStringList firableIds(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QSet<QString> kinds = {"MXRibbonControlButton", "MXRibbonControlComboBox",
        "MXRibbonControlLineEdit", "MXRibbonControlLabel", "MXRibbonSystemAction",
        "MXRibbonPageSystemPopupAction", "MXRibbonSystemRecentFileList", "QuickAccessAction",
        "MXRibbonControlPushButton", "MXRibbonControlCheckBox", "MXRibbonControlMenu",
        "MXRibbonControlAction"};
    QStringList ids;
    QStringList open; // the id of each element still open
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            open.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QString tag = reader.name().toString();
        const QString id = reader.attributes().value(QStringLiteral("id")).toString();
        if (tag == QLatin1String("MXRibbonPageSystemPopup") && !open.isEmpty())
            ids.removeAll(open.last());
        if (kinds.contains(tag))
            ids << id;
        open << id;
    }
    return reader.hasError() ? QStringList() : ids;
}

// Notes the class of every modal dialog and pop-up menu shown, with the
// pop-up's position, and closes it: a message box with `answer` (or its
// only button), a dialog as Escape would.
class ModalCatcher : public QObject
{
public:
    explicit ModalCatcher(int answer = MXMessageBox::No)
        : m_answer(answer)
    {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, this, [this]() { check(); });
        m_poll.start();
    }

    QStringList seen;
    QStringList boxTexts;
    QPoint popupPos;

private:
    void check()
    {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            seen << QLatin1String(popup->metaObject()->className());
            popupPos = popup->pos();
            popup->close();
            return;
        }
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        seen << QLatin1String(modal->metaObject()->className());
        if (auto *box = qobject_cast<MXMessageBox *>(modal)) {
            QStringList lines;
            for (QLabel *label : box->findChildren<QLabel *>()) {
                if (!label->text().isEmpty())
                    lines << label->text();
            }
            boxTexts << lines.join(QLatin1Char('\n'));
            const char *name = m_answer == MXMessageBox::Yes ? "YesBtn" : "NoBtn";
            auto *button = box->findChild<MXButton *>(QLatin1String(name));
            if (!button || !button->isVisible())
                button = box->findChild<MXButton *>(QStringLiteral("OkBtn"));
            if (button) {
                box->on_btn_clicked(button);
                return;
            }
        }
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    }

    int m_answer;
    QTimer m_poll;
};

} // namespace RibbonTest

#endif // RIBBONCOMMANDTEST_H
