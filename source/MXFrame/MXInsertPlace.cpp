// The position section of the page insertion dialogs.

#include "MXInsertPlace.h"

#include "MXDialog.h"
#include "MXFrameLog_p.h"
#include "MXMessageBox.h"
#include "MXScale.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

// Builds the section at the end of `layout`. The widgets belong to `parent`; this object merely
// points to them and must not be used once they are gone. The page count is not known yet, so
// setPages() has to follow before the answers mean anything.
MXInsertPlace::MXInsertPlace(QWidget *parent, QBoxLayout *layout, int spacing)
{
    auto *section = new QVBoxLayout;
    section->setSpacing(spacing);
    section->setContentsMargins(0, spacing, 0, 0);
    // `section` is not inside a widget yet, so this title starts without a parent and receives one
    // when the section is added to `layout` below. That layout must therefore already be installed
    // on a widget.
    addTitle(section, tr("插入到"), "label");

    m_head = new QRadioButton(tr("文档开头"), parent);
    m_head->setObjectName(QStringLiteral("insertHead"));
    m_tail = new QRadioButton(tr("文档末尾"), parent);
    m_tail->setObjectName(QStringLiteral("insertTail"));
    section->addWidget(m_head);
    section->addWidget(m_tail);

    auto *assignRow = new QHBoxLayout;
    assignRow->setObjectName(QStringLiteral("insertAssignGroup"));
    assignRow->setSpacing(0);
    assignRow->setContentsMargins(0, 0, 0, 0);
    m_assign = new QRadioButton(tr("页面："), parent);
    m_assign->setObjectName(QStringLiteral("insertAssign"));
    // Checked before the connections are made; this agrees with the page field and the location
    // list, which start enabled.
    m_assign->setChecked(true);
    m_page = new QLineEdit(parent);
    m_page->setObjectName(QStringLiteral("assignPage"));
    m_count = new QLabel(parent);
    m_count->setObjectName(QStringLiteral("pageCount"));
    assignRow->addWidget(m_assign);
    assignRow->addWidget(m_page, 1);
    assignRow->addWidget(m_count);
    section->addLayout(assignRow);

    auto *locRow = new QHBoxLayout;
    locRow->setObjectName(QStringLiteral("locGroup"));
    locRow->setContentsMargins(0, MXUtil_scalePixel(6), 0, MXUtil_scalePixel(6));
    auto *locLabel = new QLabel(tr("插入位置："), parent);
    locLabel->setObjectName(QStringLiteral("locLabel"));
    locLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_location = new QComboBox(parent);
    m_location->setObjectName(QStringLiteral("location"));
    // The order matters: position() takes index 1 as "after".
    m_location->addItems({tr("之前"), tr("之后")});
    m_location->setFixedSize(MXUtil_scalePixel(180), MXUtil_scalePixel(22));
    m_location->setItemDelegate(new QStyledItemDelegate(m_location));
    locRow->addWidget(locLabel);
    locRow->addWidget(m_location);
    locRow->addStretch();
    section->addLayout(locRow);
    layout->addLayout(section);

    // Keeps these three exclusive among themselves and apart from other radio buttons the dialog
    // puts under the same parent.
    m_group = new QButtonGroup(parent);
    m_group->setExclusive(true);
    m_group->addButton(m_assign);
    m_group->addButton(m_head);
    m_group->addButton(m_tail);
    // The head and the tail are places of their own: before or after
    // applies only to a typed page.
    QObject::connect(m_assign, &QRadioButton::toggled, m_location, &QComboBox::setEnabled);
    // The page field means something only with "页面：" chosen.
    QObject::connect(m_assign, &QRadioButton::toggled, m_page, &QLineEdit::setEnabled);
}

// Has to come first when a dialog is built: addTitle() and addButtons() take the parent of their
// widgets from the layout returned here. In a dialog that is not an MXDialog, the content stays a
// plain child widget.
QVBoxLayout *MXInsertPlace::makeContent(QDialog *dialog)
{
    auto *content = new QWidget(dialog);
    content->setObjectName(QStringLiteral("contentGroup"));
    if (auto *frame = qobject_cast<MXDialog *>(dialog))
        frame->setCentralWidget(content);
    auto *layout = new QVBoxLayout(content);
    // The top margin is the style's own value, while the others are fixed and scaled.
    const int styleMargin = dialog->style()->pixelMetric(QStyle::PM_LayoutTopMargin);
    // Room under the buttons, as above the content.
    layout->setContentsMargins(MXUtil_scalePixel(30), styleMargin, MXUtil_scalePixel(30), MXUtil_scalePixel(20));
    return layout;
}

void MXInsertPlace::addTitle(QBoxLayout *layout, const QString &text, const char *name)
{
    auto *title = new QLabel(text, layout->parentWidget());
    title->setObjectName(QLatin1String(name));
    title->setStyleSheet(QStringLiteral("color: rgb(160, 160, 160);"));
    layout->addWidget(title);
}

// Call it last, because the stretch takes up the spare height and pushes the buttons to the
// bottom. Cancel is connected to reject(); OK is returned unconnected, so that the dialog can
// check its input before accepting.
QPushButton *MXInsertPlace::addButtons(QBoxLayout *layout, QDialog *dialog)
{
    layout->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(tr("确认"), layout->parentWidget());
    ok->setObjectName(QStringLiteral("ok"));
    auto *cancel = new QPushButton(tr("取消"), layout->parentWidget());
    cancel->setObjectName(QStringLiteral("cancel"));
    for (QPushButton *button : {ok, cancel}) {
        button->setFixedSize(MXUtil_scalePixel(94), MXUtil_scalePixel(34));
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return ok;
}

// An empty text means nothing stands against accepting. Otherwise the text is shown and the dialog
// stays open for correction.
void MXInsertPlace::acceptUnless(QDialog *dialog, const QString &refusal)
{
    if (refusal.isEmpty()) {
        dialog->accept();
        return;
    }
    MXFRAME_INFO("MXInsertPlace::acceptUnless", QStringLiteral("refused: %1").arg(refusal));
    MXMessageBox::information(dialog, tr("错误"), refusal);
}

// setText() is not held back by a validator, so a start page outside the document is shown as
// given and left for refusal() to catch.
void MXInsertPlace::setPages(int page, int pageCount)
{
    m_pageCount = pageCount;
    m_page->setText(QString::number(page));
    m_count->setText(tr("（共%1页）").arg(pageCount));
    // For a count of 0 the range becomes 1 to 1 instead of the impossible 1 to 0.
    m_page->setValidator(new QIntValidator(1, std::max(pageCount, 1), m_page));
}

// Gives the number the first inserted page will have. In a document of 5 pages the head is 1 and
// the tail 6; page 3 gives 3 for before and 4 for after. Ask refusal() first: an empty page field
// would count as 0 here.
int MXInsertPlace::position() const
{
    if (m_head->isChecked())
        return 1;
    if (m_tail->isChecked())
        return m_pageCount + 1;
    return m_page->text().toInt() + (m_location->currentIndex() == 1 ? 1 : 0);
}

QString MXInsertPlace::refusal() const
{
    // Head and tail need no number, so whatever is left in the disabled page field is not judged.
    if (!m_assign->isChecked())
        return QString();
    // An empty field would fail the range test as well; asking first gives it a message of its
    // own.
    if (m_page->text().isEmpty())
        return tr("请指定插入位置！");
    // The validator lets "0" and numbers above the count stand while
    // typing: they are refused here.
    if (!m_page->hasAcceptableInput())
        return tr("请输入1至%1之间的页码").arg(m_pageCount);
    return QString();
}
