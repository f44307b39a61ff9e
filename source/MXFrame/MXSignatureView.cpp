#include "MXSignatureView.h"

#include "MXDocSignatureManager.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXNaviPanel.h"
#include "MXSignPropertyDlg.h"
#include "MXTreeWidget.h"
#include "TreeWidgetDelegate.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidgetItem>

#include <cmath>

namespace {

// A line as high as its words need when they wrap at the column's width:
// the verdict's reason is the part the user needs, and it comes last.
class WrappedLineDelegate : public TreeWidgetDelegate
{
public:
    explicit WrappedLineDelegate(QTreeWidget *tree)
        : TreeWidgetDelegate(tree, tree)
        , m_tree(tree)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem wrapped(option);
        int depth = 0;
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
            ++depth;
        const int indent = m_tree->rootIsDecorated() ? depth + 1 : depth;
        // The style wraps only within a valid rectangle.
        wrapped.rect = QRect(0, 0, qMax(1, m_tree->header()->sectionSize(index.column()) - indent * m_tree->indentation()),
            qMax(1, option.rect.height()));
        wrapped.features |= QStyleOptionViewItem::WrapText;
        return TreeWidgetDelegate::sizeHint(wrapped, index);
    }

private:
    QTreeWidget *m_tree;
};

const bool kSignatureViewRegistered = (MXNaviPanel::registerView(6, [](MXDocViewScene *scene) { return new MXSignatureView(scene); }),
                         true);

} // namespace

MXSignatureView::MXSignatureView(MXDocViewScene *scene, QWidget *parent)
    : MXPanelView(scene, parent)
{
    Q_UNUSED(kSignatureViewRegistered);
    m_title = makeTitle(tr("数字签名"), 40);
    m_tree = makeTree(tr("数字签名"));
    // A line wider than the panel wraps at its width, so its end (the
    // verdict's reason) stays in sight; each line's tip holds it whole too.
    m_tree->header()->setStretchLastSection(true);
    m_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tree->setTextElideMode(Qt::ElideNone);
    m_tree->setWordWrap(true);
    m_tree->setUniformRowHeights(false);
    m_tree->setItemDelegate(new WrappedLineDelegate(m_tree));
    // A new width wraps the lines anew.
    connect(m_tree->header(), &QHeaderView::sectionResized, m_tree, [this]() { m_tree->doItemsLayout(); },
        Qt::QueuedConnection);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &MXSignatureView::onItemDoubleClicked);
}

void MXSignatureView::onUpdateContent()
{
    MXDocument *doc = document();
    MXDocSignatureManager *seals = doc ? doc->getSignatureManager() : nullptr;
    if (!scene() || !seals)
        return;
    // Each once, however often the view is shown.
    const auto unique = Qt::UniqueConnection;
    connect(seals, &MXDocSignatureManager::addSignatureSuccess, this, &MXSignatureView::updateSign, unique);
    connect(seals, &MXDocSignatureManager::deleteSignatureSuccess, this, &MXSignatureView::updateSign, unique);
    connect(seals, &MXDocSignatureManager::veritySignatureSuccess, this, &MXSignatureView::updateSign, unique);
    connect(doc, &MXDocument::removePageFinished, this, &MXSignatureView::updateSign, unique);
    connect(doc, &MXDocument::insertPageFinished, this, &MXSignatureView::updateSign, unique);
    connect(doc, &MXDocument::movePageFinished, this, &MXSignatureView::updateSign, unique);
    if (m_tree->topLevelItemCount() == 0)
        updateSign();
}

QString MXSignatureView::verifyLine(const MXSignatureInfo &info)
{
    switch (info.verifyState) {
    case VERIFY_STATE_VALID: return tr("验证：有效");
    case VERIFY_STATE_UNTRUSTED:
        // The reason tells the user what to mend (a trust folder others can
        // write is ignored whole).
        return info.verifyReason.isEmpty() ? tr("验证：有效（签名者不受信任）")
                                           : tr("验证：有效（签名者不受信任），%1").arg(info.verifyReason);
    case VERIFY_STATE_INVALID: return tr("验证：无效（%1）").arg(info.verifyReason);
    case VERIFY_STATE_CANNOT_CHECK: return tr("验证：无法验证（%1）").arg(info.verifyReason);
    default: return tr("验证：未验证");
    }
}

QString MXSignatureView::verifyPicture(const MXSignatureInfo &info)
{
    switch (info.verifyState) {
    case VERIFY_STATE_VALID: return QStringLiteral("sign_right.png");
    case VERIFY_STATE_UNTRUSTED: return QStringLiteral("sign_untrusted.png");
    case VERIFY_STATE_INVALID: return QStringLiteral("sign_error.png");
    case VERIFY_STATE_CANNOT_CHECK: return QStringLiteral("warning.png");
    default: return QString();
    }
}

QTreeWidgetItem *MXSignatureView::line(const QString &text)
{
    auto *item = new QTreeWidgetItem(QStringList(text));
    item->setToolTip(0, text);
    return item;
}

void MXSignatureView::updateSign()
{
    MXDocument *doc = document();
    MXDocSignatureManager *seals = doc ? doc->getSignatureManager() : nullptr;
    if (!scene() || !seals)
        return;
    m_tree->clear();
    seals->loadAllSign();
    const int count = seals->signCount();
    QList<QTreeWidgetItem *> rows;
    for (int i = 0; i < count; ++i) {
        const MXSignatureInfo info = seals->getSignInfo(i);
        if (info.company.isEmpty())
            continue;
        auto *row = line(tr("签章厂商：%1").arg(info.company));
        // The row's place among the manager's records, for the double click.
        row->setData(0, Qt::UserRole, i);
        const QString picture = verifyPicture(info);
        if (!picture.isEmpty())
            row->setIcon(0, themeIcon(picture));
        row->addChild(line(tr("签章时间：%1").arg(MXSignPropertyDlg::shownSignTime(info.signDate))));
        // A signature that shows no seal is on no page.
        row->addChild(line(info.pages.isEmpty() ? tr("域：不显示于页面") : tr("域：位于第%1页").arg(info.pages)));
        row->addChild(line(verifyLine(info)));
        rows.append(row);
    }
    m_tree->addTopLevelItems(rows);
    m_tree->expandAll();
}

void MXSignatureView::onItemDoubleClicked(QTreeWidgetItem *item, int column)
{
    Q_UNUSED(column);
    MXDocViewScene *view = scene();
    MXDocument *doc = document();
    MXDocSignatureManager *seals = doc ? doc->getSignatureManager() : nullptr;
    if (!item || item->parent() || !view || !seals)
        return;
    const MXSignatureInfo info = seals->getSignInfo(item->data(0, Qt::UserRole).toInt());
    if (info.company.isEmpty())
        return;
    const int page = info.pages.split(QLatin1Char(',')).first().toInt();
    const QPointF at = view->physicalPagePosToviewPagePos(page, QPointF(info.rect.topLeft()));
    // Halves go up, also below zero.
    view->gotoPage(page, QPoint(int(std::floor(at.x() + 0.5)), int(std::floor(at.y() + 0.5))));
}

void MXSignatureView::resizeEvent(QResizeEvent *event)
{
    placeTitleAndBody(m_title, m_tree, 30);
    MXPanelView::resizeEvent(event);
}
