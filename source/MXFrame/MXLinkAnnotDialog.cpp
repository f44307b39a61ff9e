// "链接": the target of a new link area.

#include "MXLinkAnnotDialog.h"

#include "MXDialogParts_p.h"
#include "MXDocAnnotManager.h"
#include "MXDocAttachedManager.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXFixedChildFrame.h"
#include "MXFrame.h"
#include "MXFrameLog_p.h"
#include "MXMessageBox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The values are the row numbers of m_kind, in the order createWindow() adds the entries, and
// getLinkAnnot() passes the row on as the kind. A new or moved entry must change in both places.
enum LinkKind { PageLink = 0, AddressLink = 1, SoundLink = 2, MovieLink = 3, AttachmentLink = 4 };

// Tests for the Unicode control category, which holds tab, line feed and DEL; an ordinary space
// passes.
bool hasControlCharacters(const QString &text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

} // namespace

MXLinkAnnotDialog::MXLinkAnnotDialog(MXFrame *frame)
    : MXDialog(frame)
{
    MXTool::setModelSkin(this, mxThemeFile(QStringLiteral("dialog/dialog.qss")));
    // Without an active window the constructor stops before createWindow(), and the widget
    // pointers stay null; getLinkAnnot() tests them for that reason.
    MXFixedChildFrame *window = frame ? frame->activeMdiChild() : nullptr;
    if (!window)
        return;
    // Must be set before createWindow(), which already fills in the page range of this document.
    m_doc = window->getDoc();
    createWindow();
    setFixedSize(MXUtil_scalePixel(340), MXUtil_scalePixel(280));
    setWindowTitle(tr("链接"));
    setTitleFontSize(MXUtil_scalePixel(22));
}

MXLinkAnnotDialog::~MXLinkAnnotDialog() = default;

void MXLinkAnnotDialog::createWindow()
{
    auto *content = new QWidget(this);
    auto *outer = new QVBoxLayout(content);
    auto *grid = new QGridLayout;
    auto *gridRow = new QHBoxLayout;
    auto *action = new QLabel(tr("动作"), content);
    auto *link = new QLabel(tr("链接"), content);
    auto *file = new QLabel(tr("文件"), content);

    const QString comboStyle =
        QStringLiteral("QDialog QComboBox{min-width:%1;max-width:%2;}QComboBox QAbstractItemView::item{height:25px;}")
            .arg(MXUtil_scalePixel(222))
            .arg(MXUtil_scalePixel(222));
    m_kind = new QComboBox(content);
    m_kind->setStyleSheet(comboStyle);
    // The list's `::item` height in the style sheet takes effect with a QStyledItemDelegate; a
    // combo box's default delegate can ignore it.
    m_kind->setItemDelegate(new QStyledItemDelegate(m_kind));
    m_kind->addItems({tr("本文档内跳转"), tr("打开或者访问一个URI链接"), tr("播放一段音频"), tr("播放一段视频"),
        tr("打开本文档附件")});
    m_text = new QLineEdit(content);
    // As wide as the lists, so that the row stays inside the dialog.
    m_text->setFixedWidth(MXUtil_scalePixel(222));
    m_hint = new QLabel(content);
    m_files = new QComboBox(content);
    m_files->setStyleSheet(comboStyle);
    m_files->setItemDelegate(new QStyledItemDelegate(m_files));
    m_files->setEnabled(false);
    m_ok = new QPushButton(tr("确定"), content);
    m_ok->setObjectName(QStringLiteral("dlgOK"));
    connect(m_ok, &QPushButton::clicked, this, &MXLinkAnnotDialog::slotOkClicked);

    // Only columns 1 and 2 hold widgets. The four empty columns take 5 of the 11 stretch parts and
    // so act as side margins.
    const int stretches[] = {1, 2, 4, 1, 2, 1};
    for (int column = 0; column < 6; ++column)
        grid->setColumnStretch(column, stretches[column]);
    grid->addWidget(action, 0, 1);
    grid->addWidget(m_kind, 0, 2);
    grid->addWidget(link, 1, 1);
    grid->addWidget(m_text, 1, 2);
    grid->addWidget(m_hint, 2, 2);
    grid->addWidget(file, 3, 1);
    grid->addWidget(m_files, 3, 2);
    gridRow->addLayout(grid);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(MXUtil_scalePixel(5));
    buttons->addStretch();
    buttons->addWidget(m_ok);
    outer->addLayout(gridRow);
    outer->addLayout(buttons);
    outer->setContentsMargins(MXUtil_scalePixel(30), 0, MXUtil_scalePixel(30), MXUtil_scalePixel(30));
    outer->setSpacing(MXUtil_scalePixel(10));

    setCentralWidget(content);
    connect(m_kind, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &MXLinkAnnotDialog::slotComboTypeChanged);
    // Row 0 became current while the entries were added, before the signal was connected, so the
    // first state has to be set by hand.
    slotComboTypeChanged(PageLink);
}

// Switches the form between its two ways of naming a target: a typed text for a page or an
// address, a list entry for the other kinds. The list is emptied first, so it holds entries of the
// current kind only.
void MXLinkAnnotDialog::slotComboTypeChanged(int kind)
{
    QString hint;
    m_files->clear();
    if (kind == PageLink) {
        const int count = m_doc ? m_doc->getPageCount() : 0;
        hint = tr("（请输入1-%1范围内文档页码）").arg(count);
        // The upper bound is kept at 1 or more so that the range stays valid: a count of 0 gives 1
        // to 1, not 1 to 0.
        m_text->setValidator(new QIntValidator(1, std::max(count, 1), m_text));
    } else if (kind == AddressLink) {
        hint = tr("（请输入网址）");
        // Takes off the page validator, which would let nothing but numbers be typed.
        m_text->setValidator(nullptr);
    } else if (kind == SoundLink) {
        // This entry carries no item data. getLinkAnnot() tells a notice like this from a real
        // attachment by that alone.
        m_files->addItem(tr("文档内没有音频文件"));
    } else if (kind == MovieLink) {
        m_files->addItem(tr("文档内没有视频文件"));
    } else if (kind == AttachmentLink) {
        // Each entry keeps the attachment's index in the manager: entries
        // left out (no name) must not move the later ones.
        MXDocAttachedManager *attachments = m_doc ? m_doc->getAttachedManager() : nullptr;
        const int count = attachments ? attachments->getAttachedCount() : 0;
        // With attachments named "a", "" and "b", the list shows two rows whose data are 0 and 2,
        // so picking "b" still yields index 2.
        for (int i = 0; i < count; ++i) {
            const QString name = attachments->getAttachInfo(i).name;
            if (!name.isEmpty())
                m_files->addItem(name, i);
        }
        if (m_files->count() == 0)
            m_files->addItem(tr("文档内没有附件"));
    }
    const bool typed = kind == PageLink || kind == AddressLink;
    m_text->setEnabled(typed);
    m_files->setEnabled(!typed);
    m_hint->setText(hint);
    // What was typed for one kind does not carry over to the next, so an address cannot remain in
    // the page field.
    m_text->clear();
}

// Checks the typed kinds only. The address limit counts UTF-8 bytes, not characters: at three
// bytes each, 2730 Chinese characters (8190 bytes) fit and 2731 (8193 bytes) do not.
QString MXLinkAnnotDialog::refusal() const
{
    // A list without a usable entry is not refused here: OK closes the dialog, and run() then
    // reports the missing target.
    const int kind = m_kind->currentIndex();
    if (kind != PageLink && kind != AddressLink)
        return QString();
    const QString text = m_text->text();
    if (text.isEmpty())
        return tr("URI或者跳转页码不能为空！");
    // The validator lets "0" and numbers above the page count stand.
    if (kind == PageLink && !m_text->hasAcceptableInput())
        return tr("（请输入1-%1范围内文档页码）").arg(m_doc ? m_doc->getPageCount() : 0);
    // Such an address would be read back as an action of no known kind.
    if (kind == AddressLink && (hasControlCharacters(text) || text.toUtf8().size() > kMaxAddressBytes))
        return tr("网址不能含有控制字符，长度不能超过8KB");
    return QString();
}

void MXLinkAnnotDialog::slotOkClicked()
{
    const QString why = refusal();
    if (!why.isEmpty()) {
        MXFRAME_INFO("MXLinkAnnotDialog::slotOkClicked", QStringLiteral("refused: %1").arg(why));
        MXMessageBox::information(this, tr("提示"), why);
        return;
    }
    // Only a click on the button closes the dialog; a direct call of this slot stops after the
    // check.
    if (sender() == m_ok)
        accept();
}

bool MXLinkAnnotDialog::getLinkAnnot(int &kind, QString &text, QString &index) const
{
    if (m_kind)
        kind = m_kind->currentIndex();
    if (m_text)
        text = m_text->text();
    if (m_files) {
        // For the typed kinds the list is empty and its current data invalid, which gives "-1".
        const QVariant data = m_files->currentData();
        index = QString::number(data.isValid() ? data.toInt() : -1);
    }
    if (!m_kind)
        return false;
    switch (m_kind->currentIndex()) {
    case PageLink:
    case AddressLink:
        // Asked again here, because a caller may read the choice without OK having been pressed.
        return refusal().isEmpty();
    case AttachmentLink:
        return m_files->currentData().isValid();
    // Sound and movie end here: their lists hold only a notice, so they never make a link.
    default:
        return false;
    }
}

bool MXLinkAnnotDialog::run(MXFrame *frame, QVector<QPoint> points, int page)
{
    // Guarded: an embedding call may close the window while the dialog runs.
    QPointer<MXFixedChildFrame> window = frame ? frame->activeMdiChild() : nullptr;
    if (!window || !window->getDoc())
        return false;
    MXLinkAnnotDialog dialog(frame);
    // The window and its document are tested a second time, since doModel() lets events run and
    // either may have gone by the time it returns.
    if (dialog.doModel() != QDialog::Accepted || !window || !window->getDoc())
        return false;
    MXDocAnnotManager *annots = window->getDoc()->getAnnotManager();
    if (!annots)
        return false;
    int kind = 0;
    QString text;
    QString index;
    if (!dialog.getLinkAnnot(kind, text, index)) {
        MXMessageBox::information(frame, tr("提示"), tr("没有关联可用资源,创建链接失败！"));
        return false;
    }
    if (!annots->addLinkAnnot(points, page, kind, text, index)) {
        MXFRAME_INFO("MXLinkAnnotDialog::run", QStringLiteral("the document refused link kind %1").arg(kind));
        MXMessageBox::information(frame, tr("提示"), tr("创建链接失败！"));
        return false;
    }
    // The view may be null; the link has been made all the same, and only the redraw is left out.
    if (MXDocViewScene *view = window->getView())
        view->updateView(page);
    return true;
}
