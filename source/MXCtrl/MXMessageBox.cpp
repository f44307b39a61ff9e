#include "MXMessageBox.h"

#include "MXButton.h"
#include "MXCtrlTheme_p.h"
#include "MXScale.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QScreen>

#include <algorithm>

namespace {

struct ButtonKind {
    MXMessageBox::StandardButton value;
    const char *caption;
    const char *objectName;
    bool accepts;
};

// The order in which a clicked button is matched and captions are changed.
const ButtonKind kButtons[] = {
    {MXMessageBox::Cancel, QT_TRANSLATE_NOOP("MXMessageBox", "取消"), "CancelBtn", false},
    {MXMessageBox::Ok, QT_TRANSLATE_NOOP("MXMessageBox", "确定"), "OkBtn", true},
    {MXMessageBox::Yes, QT_TRANSLATE_NOOP("MXMessageBox", "是"), "YesBtn", true},
    {MXMessageBox::No, QT_TRANSLATE_NOOP("MXMessageBox", "否"), "NoBtn", false},
    {MXMessageBox::Retry, QT_TRANSLATE_NOOP("MXMessageBox", "重试"), "RetryBtn", false},
};

const ButtonKind *findKind(int value)
{
    for (const ButtonKind &kind : kButtons) {
        if (kind.value == value)
            return &kind;
    }
    return nullptr;
}

const char *iconPicture(int icon)
{
    switch (icon) {
    case MXMessageBox::Information:
        return "information.png";
    case MXMessageBox::Warning:
        return "warning.png";
    case MXMessageBox::Error:
        return "error.png";
    case MXMessageBox::Question:
        return "question.png";
    default:
        return nullptr;
    }
}

// The right and bottom edges of the dialog's client area: the buttons line
// up from there, inside the 8-pixel shadow.
const int kShadow = 8;

// Which button Return and Enter press, by preference.
const MXMessageBox::StandardButton kDefaultOrder[] = {
    MXMessageBox::Ok, MXMessageBox::Yes, MXMessageBox::Retry, MXMessageBox::No, MXMessageBox::Cancel,
};

// Notices (only 确定) asked for while a box of information() was open.
struct WaitingNotice {
    QPointer<QWidget> parent;
    bool hadParent;
    QString title;
    QString text;
    MXMessageBox::Icons icon;
};
QList<WaitingNotice> waitingNotices;
int openBoxes = 0;

} // namespace

MXMessageBox::MXMessageBox(QWidget *parent)
    : MXDialog(parent)
    , m_parent(parent)
{
    setFixedSize(MXUtil_scalePixel(450), MXUtil_scalePixel(250));
}

MXMessageBox::MXMessageBox(QWidget *parent, const QString &title, const QString &text,
    StandardButtons buttons, Icons icon, Qt::WindowFlags flags)
    : MXDialog(parent, flags)
    , m_parent(parent)
{
    setFixedSize(MXUtil_scalePixel(450), MXUtil_scalePixel(250));
    setText(title, text);
    setIcon(icon);
    setStandardButtons(buttons);
}

int MXMessageBox::information(QWidget *parent, const QString &title, const QString &text,
    StandardButtons buttons, Icons icon)
{
    // A second failure reported while a box is open (a document handed over
    // by a later start, a download ending) waits rather than stacking over
    // the first; a question cannot wait, its caller needs the answer.
    if (openBoxes > 0 && buttons == StandardButtons(Ok)) {
        waitingNotices.append({parent, parent != nullptr, title, text, icon});
        return 0;
    }
    const int clicked = showModal(parent, title, text, buttons, icon);
    if (openBoxes == 0)
        showWaitingNotices();
    return clicked;
}

int MXMessageBox::showModal(QWidget *parent, const QString &title, const QString &text,
    StandardButtons buttons, Icons icon)
{
    // On the heap behind a guard: the parent may be deleted while the box
    // runs its own event loop, and takes the box with it.
    QPointer<MXMessageBox> box = new MXMessageBox(parent, title, text, buttons, icon);
    box->setTitleFontRec(MXUtil_scalePixel(22), MXUtil_scalePixel(15));
    ++openBoxes;
    const int clicked = box->doModel();
    --openBoxes;
    delete box.data();
    return clicked;
}

void MXMessageBox::showWaitingNotices()
{
    while (!waitingNotices.isEmpty()) {
        const WaitingNotice notice = waitingNotices.takeFirst();
        // A notice whose window went away in the meantime has nobody to
        // tell any more.
        if (notice.hadParent && !notice.parent)
            continue;
        showModal(notice.parent, notice.title, notice.text, Ok, notice.icon);
    }
}

void MXMessageBox::setText(const QString &title, const QString &text)
{
    setWindowTitle(title);
    auto *label = new QLabel(text, this);
    label->setGeometry(MXUtil_scalePixel(88), MXUtil_scalePixel(103), width() - MXUtil_scalePixel(110),
        height() - MXUtil_scalePixel(165));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignTop);
    QPalette palette;
    palette.setBrush(QPalette::All, QPalette::WindowText, QColor(0x33, 0x33, 0x33));
    label->setPalette(palette);
    label->show();
}

void MXMessageBox::setIcon(Icons icon)
{
    // A box titled "错误" reports a failure: it shows the error picture,
    // whichever picture its caller named for it.
    if (icon == Icons(Information) && windowTitle() == QStringLiteral("错误"))
        icon = Error;
    const int value = int(icon);
    if (value == NoIcon)
        return;
    m_icon = icon;
    const int side = MXUtil_scalePixel(30);
    auto *label = new QLabel(QStringLiteral("ico"), this);
    label->setGeometry(MXUtil_scalePixel(38), MXUtil_scalePixel(94), side, side);
    if (const char *name = iconPicture(value)) {
        const QPixmap picture = MXCtrlTheme::pixmap(QString::fromLatin1(name));
        label->setPixmap(picture.isNull()
                ? QPixmap()
                : MXUtil_scalePixmap(picture, QSize(side, side)));
    }
    label->show();
}

void MXMessageBox::setStandardButtons(StandardButtons buttons)
{
    int right = width() - kShadow;
    const int bottom = height() - kShadow;
    for (unsigned bit = 0x8000000; bit >= 0x400; bit >>= 1) {
        if (!(int(buttons) & bit))
            continue;
        MXButton *button = createButton(StandardButton(bit));
        if (!button)
            continue;
        button->SetBkColor(QColor(0x56, 0x8F, 0xFF));
        button->setButtonSize(MXUtil_scalePixel(70), MXUtil_scalePixel(34));
        button->setFocusPolicy(Qt::StrongFocus);
        connect(button, &MXButton::clicked, this, &MXMessageBox::on_btn_clicked, Qt::DirectConnection);
        right -= button->width() + MXUtil_scalePixel(20);
        button->move(right, bottom - (button->height() + MXUtil_scalePixel(20)));
        button->show();
    }
    m_defaultButton = nullptr;
    for (StandardButton which : kDefaultOrder) {
        const ButtonKind *kind = findKind(which);
        if ((buttons & which) && kind) {
            m_defaultButton = findChild<MXButton *>(QString::fromLatin1(kind->objectName));
            if (m_defaultButton)
                break;
        }
    }
    // Tab goes left to right, as the buttons read.
    QList<MXButton *> row = findChildren<MXButton *>(QString(), Qt::FindDirectChildrenOnly);
    std::sort(row.begin(), row.end(), [](MXButton *a, MXButton *b) { return a->x() < b->x(); });
    for (int i = 1; i < row.size(); ++i)
        setTabOrder(row.at(i - 1), row.at(i));
}

MXButton *MXMessageBox::createButton(StandardButton which)
{
    const ButtonKind *kind = findKind(which);
    if (!kind)
        return nullptr;
    auto *button = new MXButton(tr(kind->caption), this);
    button->setObjectName(QString::fromLatin1(kind->objectName));
    return button;
}

void MXMessageBox::setButtonText(StandardButtons which, const QString &text)
{
    for (const ButtonKind &kind : kButtons) {
        if (!(which & kind.value))
            continue;
        if (auto *button = findChild<MXButton *>(QString::fromLatin1(kind.objectName)))
            button->setText(text);
    }
}

int MXMessageBox::doModel()
{
    centre();
    QPointer<MXMessageBox> self(this);
    exec();
    return self ? m_clickedButton : 0;
}

void MXMessageBox::showOver()
{
    centre();
    show();
}

// Over the parent's top-level window, or over the primary screen's free
// area without a parent; a place that would not fit on the screen is left to
// Qt's own placement.
void MXMessageBox::centre()
{
    QWidget *top = m_parent;
    while (top && top->parentWidget())
        top = top->parentWidget();
    if (top)
        m_parent = top;

    QScreen *screen = top ? top->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QRect area = top ? QRect(top->x(), top->y(), top->width(), top->height()) : available;
    const int x = area.x() + (area.width() - width()) / 2;
    const int y = area.y() + (area.height() - height()) / 2;
    if (available.contains(QRect(x, y, width(), height())))
        move(x, y);
}

void MXMessageBox::on_btn_clicked(MXButton *button)
{
    if (!button)
        return;
    for (const ButtonKind &kind : kButtons) {
        if (button != findChild<MXButton *>(QString::fromLatin1(kind.objectName)))
            continue;
        m_clickedButton = kind.value;
        if (kind.accepts)
            accept();
        else
            reject();
        return;
    }
    accept();
}

MXButton *MXMessageBox::defaultButton() const
{
    return m_defaultButton.data();
}

void MXMessageBox::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && modifiers == Qt::NoModifier) {
        if (m_defaultButton && m_defaultButton->isVisible())
            m_defaultButton->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void MXMessageBox::showEvent(QShowEvent *event)
{
    MXDialog::showEvent(event);
    if (m_defaultButton)
        m_defaultButton->setFocus(Qt::ActiveWindowFocusReason);
}
