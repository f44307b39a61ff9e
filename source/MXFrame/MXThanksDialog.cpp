/*
 * Lays out an icon, a scrolling rich text label and an OK button, and fills the label from a file.
 * The widgets must be built before anything else, because connecting them and loading the text use
 * m_ok and m_text. A clicked link comes back to onLabelClicked() instead of being opened by the
 * label.
 */
#include "MXThanksDialog.h"

#include "MXDialogParts_p.h"
#include "MXFrameLog_p.h"
#include "MXGlobalManager.h"
#include "MXScrollCentralArea.h"

#include <QDesktopServices>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The file is a page of text; anything far larger is not ours.
const qint64 kMaxThanksBytes = 1 << 20;

} // namespace

MXThanksDialog::MXThanksDialog(QWidget *parent)
    : MXDialog(parent)
{
    createWindow();
    createConnects();
    mxFrameDialog(this, 676, 575, tr("致谢"));
    initDlgData();
    // Closing destroys the object, so it must not live on the stack.
    setAttribute(Qt::WA_DeleteOnClose);
}

void MXThanksDialog::createWindow()
{
    auto *central = new QWidget;
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(
        MXUtil_scalePixel(50), 0, MXUtil_scalePixel(50), MXUtil_scalePixel(30));
    outer->setSpacing(MXUtil_scalePixel(10));

    auto *row = new QHBoxLayout;
    row->setSpacing(MXUtil_scalePixel(20));
    auto *iconColumn = new QVBoxLayout;
    auto *icon = new QLabel(central);
    icon->setStyleSheet(QStringLiteral("max-width:64px;max-height:64px;"));
    icon->setPixmap(QPixmap(mxThemeFile(QStringLiteral("icon_64x64.png"))));
    icon->setScaledContents(true);
    iconColumn->addWidget(icon);
    iconColumn->addStretch();
    row->addLayout(iconColumn);

    auto *area = new MXScrollCentralArea(this);
    area->setStyleSheet(QStringLiteral("background-color:#FFF;min-height:400;max-height:400"));
    MXTool::setModelSkin(area->verticalScrollBar(), mxThemeFile(QStringLiteral("qss/qscrollbar.qss")));
    m_text = new QLabel;
    m_text->setObjectName(QStringLiteral("thanksText"));
    m_text->setAttribute(Qt::WA_MouseTracking);
    m_text->setTextFormat(Qt::RichText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // With this off the label emits linkActivated, which is what brings the click to
    // onLabelClicked().
    m_text->setOpenExternalLinks(false);
    m_text->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    area->setWidget(m_text);
    row->addWidget(area, 1);
    outer->addLayout(row, 1);

    m_ok = mxAddOkRow(outer, central);
    setCentralWidget(central);

    // Comes last because loadText() writes into m_text. The result is not used: a missing file is
    // logged and the dialog opens with an empty text.
    loadText(MXGlobalManager::instance()->resource(QStringLiteral("thanks.txt")));
}

bool MXThanksDialog::loadText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        MXFRAME_INFO("MXThanksDialog::loadText",
            QStringLiteral("MXThanksDialog: %1 cannot be read").arg(path));
        return false;
    }
    // A longer file is cut at 1,048,576 bytes, not refused.
    QByteArray bytes = file.read(kMaxThanksBytes);
    // Text after a zero byte is dropped: "ab\0cd" shows as "ab". Without a zero byte indexOf()
    // gives -1 and the text stays whole.
    const int end = bytes.indexOf('\0');
    if (end >= 0)
        bytes.truncate(end);
    m_text->setText(QString::fromUtf8(bytes));
    // Set after a successful load only, so a failed one leaves the label's height limits alone
    // too.
    m_text->setStyleSheet(QStringLiteral("min-height:650;max-height:1000"));
    return true;
}

void MXThanksDialog::createConnects()
{
    connect(m_ok, &QPushButton::clicked, this, &MXThanksDialog::slotOkClicked);
    connect(m_text, &QLabel::linkActivated, this, &MXThanksDialog::onLabelClicked);
}

void MXThanksDialog::initDlgData() { }

void MXThanksDialog::slotOkClicked()
{
    // Reacts to the button's signal only; a direct call has no sender and does nothing.
    if (sender() == m_ok)
        accept();
}

void MXThanksDialog::onLabelClicked(const QString &link)
{
    QDesktopServices::openUrl(QUrl(link));
    // The browser took the release of the click; the dialog must not go on
    // moving with the pointer.
    clearMousePress();
}
