// Gallery page "lists": the two-level font list, a thumbnail column driven
// the way the thumbnail view drives it, two small-tab panels and a themed
// tree of three levels.

#include "GalleryPage.h"

#include "ListWidgetDelegate.h"
#include "MXListView.h"
#include "MXListWidget.h"
#include "MXTinyTabWidget.h"
#include "MXTreeWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Fills one page with four columns, each built by its own function as a parentless box that the
// page's layout adopts. The thumbnail column holds the real state: a driver object keeps the page
// order in step with the list's rows and its item sizes. The list's signals lead the driver to
// draw missing pictures, shift the display area, or finish a row move that the button below the
// list has armed. The columns report what happens to the gallery log.
const char kFontLayout[] = R"(<root><layout>
  <Node label="宋体" info="3">
    <Node label="类型：TrueType"/><Node label="编码：GBK" info="GBK"/><Node label="已嵌入" info="是"/>
  </Node>
  <Node label="黑体" info="1000">
    <Node label="类型：OpenType"/><Node label="编码：Unicode" info="Unicode"/>
  </Node>
  <Node label="楷体_GB2312" collapse="1" info="abcdefgh">
    <Node label="类型：Type1"/>
  </Node>
  <Node label="Times New Roman" info="999">
    <Node label="类型：TrueType"/><Node label="未嵌入"/>
  </Node>
  <Node label="仿宋" info="-5"/>
</layout></root>)";

QWidget *makeFontList()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel("字体列表（双击分组折叠）"));
    auto *list = new MXListView;
    // The sample mixes short, long, negative and non-numeric info values, a group marked collapse
    // and one without children, so a single list shows them all.
    list->readDataString(kFontLayout);
    column->addWidget(list, 1);
    auto *style = new QPushButton("切换图标样式");
    column->addWidget(style);
    QObject::connect(style, &QPushButton::clicked, list, [list] {
        // The next style is worked out from the list's current one, so no separate flag can drift
        // from it.
        list->setIconStyle(list->iconStyle() == MXListView::PlusMinus ? MXListView::Triangle
                                                                      : MXListView::PlusMinus);
        // An item view paints its rows on the viewport, so that is the widget to repaint.
        list->viewport()->update();
        gallery::log(QStringLiteral("lists: icon style %1").arg(int(list->iconStyle())));
    });
    return box;
}

// Does for the thumbnail list what the thumbnail view does: sizes for every
// row, pictures for the rows in view only, the display area of one page and
// the row move.
class ThumbnailDriver : public QObject
{
public:
    // Must be at least 3, because the constructor puts the display area on row 2.
    static const int kPages = 30;

    // The driver is a child of the list, so the list deletes it and m_list needs no null check.
    explicit ThumbnailDriver(MXListWidget *list)
        : QObject(list)
        , m_list(list)
    {
        list->setIconSize(QSize(119, 169));
        list->setResizeMode(QListView::Adjust);
        list->setMouseTracking(true);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        for (int page = 1; page <= kPages; ++page) {
            m_order << page;
            auto *item = new QListWidgetItem(QString::number(page));
            item->setTextAlignment(Qt::AlignHCenter);
            // The size goes in before the item, so a row has its entry by the time the list learns
            // of it.
            list->m_itemSizes << QSize(119, 169);
            list->addItem(item);
        }
        // Row 2, page 3, carries the display area in this role, in the picture's pixels;
        // moveArea() reads and rewrites the same role.
        list->item(2)->setData(Qt::UserRole + 1, QRect(12, 30, 70, 90));
        list->setCurrentRow(0);

        connect(list, &MXListWidget::viewItemsUpdated, this, &ThumbnailDriver::renderVisible);
        // The cast is unchecked and holds only while the list's item delegate is a
        // ListWidgetDelegate.
        auto *delegate = static_cast<ListWidgetDelegate *>(list->itemDelegate());
        connect(delegate, &ListWidgetDelegate::moveItem, this, [this](QPoint delta) { moveArea(delta); });
        connect(list, &QListWidget::clicked, this, [this](const QModelIndex &index) { clicked(index.row()); });
        // A context menu request also drops an armed move.
        connect(list, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
            gallery::log(QStringLiteral("lists: thumbnail context menu at %1,%2").arg(pos.x()).arg(pos.y()));
            endMove();
        });
    }

    // Starts a move by storing the source row in the list; the next click ends it in clicked().
    // With no current row, -1, it takes the first row.
    void armMove()
    {
        const int row = m_list->currentRow() < 0 ? 0 : m_list->currentRow();
        m_list->setMoveRowSrc(row);
        m_list->setCursor(Qt::DragMoveCursor);
        gallery::log(QStringLiteral("lists: moving page %1, click where it goes").arg(m_order.at(row)));
    }

private:
    // Returns the picture and writes its dimensions through size, which must not be null. Page 7
    // gives 119 x 84, page 8 gives 119 x 169.
    QPixmap pagePicture(int page, QSize *size) const
    {
        // Every seventh page lies on its side.
        *size = page % 7 == 0 ? QSize(119, 84) : QSize(119, 169);
        QPixmap picture(*size);
        picture.fill(Qt::white);
        QPainter p(&picture);
        p.setPen(QColor(180, 180, 180));
        // The uneven right ends imitate text: at y = 30 the line ends at 107 (210 % 30 = 0), at y
        // = 38 at 81 (266 % 30 = 26).
        for (int y = 30; y < size->height() - 10; y += 8)
            p.drawLine(12, y, size->width() - 12 - (y * 7 % 30), y);
        p.setPen(QColor(43, 87, 154));
        QFont font = p.font();
        font.setPixelSize(18);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRect(0, 4, size->width(), 22), Qt::AlignCenter, QStringLiteral("第%1页").arg(page));
        return picture;
    }

    // Runs on each viewItemsUpdated signal. Rows that already have an icon are skipped, so pages
    // are drawn once and a signal set off by setIcon() finds nothing left to do for them.
    void renderVisible()
    {
        int rendered = 0;
        for (QListWidgetItem *item : m_list->getVItems()) {
            if (!item->icon().isNull())
                continue;
            const int row = m_list->row(item);
            QSize size;
            // The page number comes from the item's text, not from its row: the two part ways once
            // a page has been moved.
            const QPixmap picture = pagePicture(item->text().toInt(), &size);
            // Stored before the icon, so that a layout or paint the icon causes already sees the
            // true size.
            m_list->m_itemSizes[row] = size;
            item->setIcon(QIcon(picture));
            ++rendered;
        }
        if (rendered > 0)
            gallery::log(QStringLiteral("lists: %1 thumbnails rendered, %2 in view")
                             .arg(rendered)
                             .arg(m_list->getVItems().size()));
    }

    // Shifts the area by delta and then pushes it back inside the picture. With a 70 x 90 area on
    // a 119 x 169 page, left stays within 0 to 49 and top within 0 to 79, so a drag of 100 to the
    // right from 12 stops at 49.
    void moveArea(QPoint delta)
    {
        QListWidgetItem *item = m_list->item(2);
        QRect area = item->data(Qt::UserRole + 1).toRect();
        const QSize bounds = m_list->m_itemSizes.value(2);
        area.translate(delta);
        area.moveLeft(qBound(0, area.left(), bounds.width() - area.width()));
        area.moveTop(qBound(0, area.top(), bounds.height() - area.height()));
        item->setData(Qt::UserRole + 1, area);
        // Logs the drag as requested, even where the bounds cut it short.
        gallery::log(QStringLiteral("lists: display area dragged by %1,%2").arg(delta.x()).arg(delta.y()));
    }

    // Logs a plain click when no move is armed (source -1); otherwise carries out the move, or
    // reports that there is none when the destination is -1.
    void clicked(int row)
    {
        const int source = m_list->moveRowSrc();
        if (source == -1) {
            gallery::log(QStringLiteral("lists: page %1 clicked").arg(m_order.value(row)));
            return;
        }
        const int dest = m_list->moveRowDest();
        if (dest != -1) {
            // dest counts gaps before the item is taken out, and removal shifts later rows up by
            // one. Source 1 to gap 4 gives target 3, so 1 2 3 4 5 becomes 1 3 4 2 5; source 4 to
            // gap 1 stays 1.
            const int target = dest > source ? dest - 1 : dest;
            // takeItem() hands the item over to this code and insertItem() gives it back to the
            // list, icon and data included.
            QListWidgetItem *item = m_list->takeItem(source);
            m_list->insertItem(target, item);
            // Sizes and page order must make the same move as the row, or later lookups by row
            // would hit another page.
            m_list->m_itemSizes.move(source, target);
            m_order.move(source, target);
            m_list->setCurrentRow(target);
            gallery::log(QStringLiteral("lists: page %1 moved before gap %2").arg(m_order.at(target)).arg(dest));
        } else {
            gallery::log("lists: no move (the page's own place)");
        }
        endMove();
    }

    // Back to -1, the value clicked() reads as no move. Calling it with nothing armed does no
    // harm.
    void endMove()
    {
        m_list->setMoveRowSrc(-1);
        m_list->unsetCursor();
    }

    MXListWidget *m_list;
    // Page number at each row, changed together with the rows in clicked().
    QList<int> m_order;
};

QWidget *makeThumbnails()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel("缩略图（30 页）"));
    auto *list = new MXListWidget;
    auto *driver = new ThumbnailDriver(list);
    column->addWidget(list, 1);
    auto *move = new QPushButton("移动页");
    column->addWidget(move);
    QObject::connect(move, &QPushButton::clicked, driver, [driver] { driver->armMove(); });
    box->setFixedWidth(180);
    return box;
}

QIcon roundIcon(const QColor &colour)
{
    QPixmap picture(44, 44);
    // A new pixmap's contents are undefined; clearing it keeps the 4-pixel margin around the
    // 36-pixel square transparent.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(4, 4, 36, 36), 8, 8);
    return QIcon(picture);
}

QWidget *page(const QString &text)
{
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

QWidget *makeTinyTabs()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);

    column->addWidget(new QLabel("左侧图标标签"));
    auto *left = new MXTinyTabWidget;
    left->setTabPosition(MXTinyTabWidget::West);
    left->addTab(page("文档的标题、作者和日期"), roundIcon(QColor(86, 143, 255)), "常规");
    left->addTab(page("宋体、黑体……"), roundIcon(QColor(204, 71, 71)), "字体");
    left->addTab(page("打印、复制和注释的权限"), roundIcon(QColor(76, 175, 80)), "权限");
    left->setBackgroundColor(QColor(247, 248, 250));
    QObject::connect(left, &MXTinyTabWidget::currentChanged, [](int index) {
        gallery::log(QStringLiteral("lists: left tabs show page %1").arg(index));
    });
    column->addWidget(left, 1);

    column->addWidget(new QLabel("顶部文字标签，带边框的页"));
    auto *top = new MXTinyTabWidget(nullptr, true);
    top->setTabPosition(MXTinyTabWidget::North);
    top->addTab(page("颁发给：测试印章\n颁发者：Mirvex 测试 CA"), "常规");
    top->addTab(page("序列号、有效期、公钥……"), "详细信息");
    top->addTab(page("证书路径"), "证书路径");
    QObject::connect(top, &MXTinyTabWidget::currentChanged, [](int index) {
        gallery::log(QStringLiteral("lists: top tabs show page %1").arg(index));
    });
    column->addWidget(top, 1);
    return box;
}

QWidget *makeTree()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel("大纲（右键菜单请求）"));
    auto *tree = new MXTreeWidget;
    tree->setHeaderHidden(true);
    const char *chapters[] = {"第一章 总则", "第二章 文档格式", "第三章 电子印章"};
    for (const char *chapter : chapters) {
        // Passing the parent to the constructor attaches the item and gives the parent ownership,
        // so the innermost items need no variable.
        auto *top = new QTreeWidgetItem(tree, {QString::fromUtf8(chapter)});
        for (int s = 1; s <= 3; ++s) {
            auto *section = new QTreeWidgetItem(top, {QStringLiteral("第%1节").arg(s)});
            for (int k = 1; k <= 2; ++k)
                new QTreeWidgetItem(section, {QStringLiteral("%1.%2 条款").arg(s).arg(k)});
        }
    }
    tree->expandAll();
    // Selects the second clause of the first section in chapter two; those indexes must exist, so
    // this follows the loops.
    tree->setCurrentItem(tree->topLevelItem(1)->child(0)->child(1));
    QObject::connect(tree, &QWidget::customContextMenuRequested, [tree](const QPoint &pos) {
        // itemAt() returns null over empty space, which the log shows as "nothing".
        QTreeWidgetItem *item = tree->itemAt(pos);
        gallery::log(QStringLiteral("lists: tree context menu at %1,%2 on %3")
                         .arg(pos.x())
                         .arg(pos.y())
                         .arg(item ? item->text(0) : QStringLiteral("nothing")));
    });
    column->addWidget(tree, 1);
    return box;
}

QWidget *makeListsPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *row = new QHBoxLayout(page);
    // The stretch factors share the width 3 : 4 : 3 among the other columns, as the thumbnail box
    // has a fixed width.
    row->addWidget(makeFontList(), 3);
    row->addWidget(makeThumbnails());
    row->addWidget(makeTinyTabs(), 4);
    row->addWidget(makeTree(), 3);
    return page;
}

gallery::Registrar registrar("lists", "Lists and trees", &makeListsPage);

} // namespace
