/*
 * Builds the search controls, places them by hand and turns each request into one searchText()
 * call on the active page view. Signals from the widgets copy their state into m_searchText,
 * m_fullChar, m_matchCaseOn and m_upward. slotFind() reads these copies, not the widgets, so a
 * widget changed without its signal does not affect the search. The code that comes back picks the
 * message, if there is one to show.
 */
#include "MXFindCtrl.h"

#include "MXDialogParts_p.h"
#include "MXDocTextManager.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXFrame.h"
#include "MXFrameLog_p.h"
#include "OfdChildFrame.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

namespace {

// Ids of the direction buttons. They start at 0 because QButtonGroup::addButton() takes -1 as a
// request to choose an id itself.
const int kDownId = 0;
const int kUpId = 1;

int px(int value)
{
    return MXUtil_scalePixel(value);
}

} // namespace

// initConnects() uses the widgets that initCtrl() creates, so it must run after it.
MXFindCtrl::MXFindCtrl(MXFrame *frame)
    : QWidget(frame)
    , m_frame(frame)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    MXTool::setModelSkin(this, mxThemeFile(QStringLiteral("dialog/dialog.qss")));
    initCtrl();
    initData();
    initConnects();
}

// Counts code points after toUcs4() has joined surrogate pairs: ten emoji (20 QChars) come back
// whole, while "abcdefghijk" (11) becomes "abcdefghij..." in quotes.
QString MXFindCtrl::quoted(const QString &text)
{
    const QVector<uint> points = text.toUcs4();
    if (points.size() <= 10)
        return QLatin1Char('"') + text + QLatin1Char('"');
    return QLatin1Char('"') + QString::fromUcs4(points.constData(), 10) + QStringLiteral("...\"");
}

void MXFindCtrl::initCtrl()
{
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("findText"));
    m_wholeWord = new QCheckBox(tr("全字符匹配"), this);
    m_wholeWord->setObjectName(QStringLiteral("findWholeWord"));
    m_matchCase = new QCheckBox(tr("大小写匹配"), this);
    m_matchCase->setObjectName(QStringLiteral("findMatchCase"));
    m_find = new QPushButton(tr("查找下一项"), this);
    m_find->setObjectName(QStringLiteral("findNext"));
    m_find->setStyleSheet(QStringLiteral("min-width:80;max-height:80;background-color:#EEEFF6"));
    // Return is the text field's own (see initConnects); as the dialog's
    // default button it would search a second time.
    m_find->setAutoDefault(false);
    m_find->setDefault(false);
    m_message = new QLabel(tr("查找:无法找到文本") + QStringLiteral("\"\""), this);
    m_message->setObjectName(QStringLiteral("findMessage"));
    // The search text is the user's: "<b>" in it is no markup.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setStyleSheet(QStringLiteral("color:#F00;min-width:516px;width:516px"));
    m_message->hide();
    m_up = new QRadioButton(tr("向上"), this);
    m_up->setObjectName(QStringLiteral("findUp"));
    m_down = new QRadioButton(tr("向下"), this);
    m_down->setObjectName(QStringLiteral("findDown"));
    m_down->setChecked(true);
    m_directions = new QButtonGroup(this);
    m_directions->setExclusive(true);
    m_directions->addButton(m_up, kUpId);
    m_directions->addButton(m_down, kDownId);
    m_text->setFocus(Qt::OtherFocusReason);
    initSize();
}

// Positions are fixed here, not kept by a layout. With h = 20 and px() returning its argument, the
// second check box sits at y = 50 + 7 + 20 + 6 = 83 and the message at 50 + 7 + 40 + 12 = 109.
void MXFindCtrl::initSize()
{
    m_caption = new QLabel(tr("查找文本"), this);
    m_direction = new QGroupBox(tr("方向"), this);
    m_direction->setFlat(false);
    m_direction->setFixedWidth(px(182));
    // Adding the radio buttons to this layout makes them children of the group box, so they move
    // with it.
    auto *directions = new QHBoxLayout(m_direction);
    directions->addWidget(m_up);
    directions->addWidget(m_down);

    // A check box not laid out yet: its height is its size hint's.
    const int h = m_wholeWord->sizeHint().height();
    m_caption->move(5 * px(6), px(12));
    m_text->move(px(120), px(12));
    m_wholeWord->move(0, px(50) + px(7));
    m_matchCase->move(0, px(50) + px(7) + h + px(6));
    m_find->move(px(310), px(12));
    m_direction->move(px(120), px(50));
    m_message->move(px(6), px(50) + px(7) + 2 * h + 2 * px(6));
}

void MXFindCtrl::initData() { }

void MXFindCtrl::initConnects()
{
    // textEdited comes from the user's typing only. Code that calls setText() on the field must
    // also call slotFindTextChanged(), or the old text is searched.
    connect(m_text, &QLineEdit::textEdited, this, &MXFindCtrl::slotFindTextChanged);
    connect(m_text, &QLineEdit::returnPressed, this, &MXFindCtrl::slotFind);
    connect(m_wholeWord, &QCheckBox::stateChanged, this, &MXFindCtrl::slotFullCharState);
    connect(m_matchCase, &QCheckBox::stateChanged, this, &MXFindCtrl::slotIgnoreCaseState);
    // idClicked reports clicks, not setChecked(), so the initial "down" reaches no slot; m_upward
    // starts false to match it.
    connect(m_directions, &QButtonGroup::idClicked, this,
            &MXFindCtrl::slotFindDirectChanged);
    connect(m_find, &QPushButton::pressed, this, &MXFindCtrl::slotFind);
}

void MXFindCtrl::slotFindTextChanged(const QString &text)
{
    m_searchText = text;
}

// A check state of 0 is unchecked; the other states count as on.
void MXFindCtrl::slotFullCharState(int state)
{
    m_fullChar = state != 0;
}

// Holds "match case" in spite of the slot's name; slotFind() inverts it for the view.
void MXFindCtrl::slotIgnoreCaseState(int state)
{
    m_matchCaseOn = state != 0;
}

void MXFindCtrl::slotFindDirectChanged(int id)
{
    m_upward = id != kDownId;
}

// Without an active OFD window or its view, nothing is searched and the message stays as it was.
void MXFindCtrl::slotFind()
{
    auto *window = m_frame ? qobject_cast<OfdChildFrame *>(m_frame->activeMdiChild()) : nullptr;
    MXDocViewScene *view = window ? window->getView() : nullptr;
    if (!view)
        return;
    // Matches empty text and text of white space alone. " a" does not match and is searched with
    // its space.
    static const QRegularExpression blank(QRegularExpression::anchoredPattern(QStringLiteral("(\\s)*")));
    if (blank.match(m_searchText).hasMatch()) {
        showMessage(tr("输入内容不能为空"));
        return;
    }
    // The hit is brought into view clear of this dialog.
    view->setSearchCover(QWidget::window());
    // The view takes "ignore case"; the box says "match case".
    const int code = view->searchText(m_searchText, m_fullChar, !m_matchCaseOn, m_upward);
    MXFRAME_INFO("MXFindCtrl::slotFind",
                 QStringLiteral("searched %1 characters: %2").arg(m_searchText.size()).arg(code));
    // 0 clears an earlier failure message; a code not listed leaves the message line unchanged.
    switch (code) {
    case 0:
        m_message->hide();
        break;
    case 1:
        showMessage(tr("查找:无法找到文本") + quoted(m_searchText));
        break;
    case 2:
        showMessage(tr("查找:无法找到更多文本") + quoted(m_searchText));
        break;
    default:
        break;
    }
}

void MXFindCtrl::showMessage(const QString &text)
{
    m_message->setText(text);
    // No layout sizes the label, so it must be fitted to each new text or a longer one would be
    // cut off.
    m_message->adjustSize();
    m_message->show();
}

void MXFindCtrl::endSearch()
{
    // The cast only tests that the window is an OFD one; the document is fetched through the base
    // class pointer.
    MXFixedChildFrame *window = m_frame ? m_frame->activeMdiChild() : nullptr;
    MXDocument *doc = qobject_cast<OfdChildFrame *>(window) ? window->getDoc() : nullptr;
    if (MXDocTextManager *text = doc ? doc->getTextManager() : nullptr)
        text->searchEnd();
}

bool MXFindCtrl::event(QEvent *event)
{
    // Child widgets get WindowActivate too, so returning to the dialog puts the cursor back in the
    // text field.
    if (event->type() == QEvent::WindowActivate)
        m_text->setFocus(Qt::OtherFocusReason);
    else if (event->type() == QEvent::Close)
        endSearch();
    return QWidget::event(event);
}

void MXFindCtrl::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
}

void MXFindCtrl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}
