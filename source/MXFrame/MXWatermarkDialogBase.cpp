#include "MXWatermarkDialogBase.h"

#include "MXDialogParts_p.h"
#include "MXDocViewRenderQueue.h"
#include "MXDocViewScene.h"
#include "MXDocWatermarkManager.h"
#include "MXDocument.h"
#include "MXFontFamily.h"
#include "MXFrameLog_p.h"
#include "MXMessageBox.h"
#include "MXPageView.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopWidget>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The size of an "自动" text, in points at zoom 1.
const int kAutoFontSize = 70;
// The family listed first: the one other readers of the file know.
const char kDefaultFamily[] = "宋体";

// Anchor codes by horizontal (rows: left, centre, right) and vertical
// (columns: top, centre, bottom) alignment.
const int kAnchors[3][3] = {{5, 1, 6}, {2, 0, 4}, {7, 3, 8}};

QSpinBox *newSpin(QWidget *parent, const QString &name, int limit)
{
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(-limit, limit);
    spin->setValue(0);
    return spin;
}
} // namespace

MXWatermarkDialogBase::MXWatermarkDialogBase(MXDocViewScene *scene)
    : MXDialog(scene), m_scene(scene), m_doc(scene ? scene->getDoc() : nullptr),
      m_textColor(155, 155, 155)
{
    // The record keeps the family name that other readers know; the
    // screen draws it with an installed family that covers Chinese text.
    MXUtil_installFontSubstitute(QString::fromUtf8(kDefaultFamily));
    const int dpi = QApplication::desktop() ? QApplication::desktop()->logicalDpiX() : 96;
    m_previewScale = float(dpi) / 96.0f * 0.2f;
    // The page is drawn once the preview has its size (slotPixResize): a
    // picture at a first guess of the zoom would cost a heavy page's whole
    // recording again before the one that fits.
    if (m_doc)
        connect(m_doc, &MXDocument::aboutToClose, this, &MXWatermarkDialogBase::stopPageDrawing);
    connect(this, &QDialog::finished, this, [this]() {
        m_finished = true;
        stopPageDrawing();
    });
}

MXWatermarkDialogBase::~MXWatermarkDialogBase() = default;

int MXWatermarkDialogBase::watermarkType() const
{
    return m_type ? m_type->currentIndex() : 0;
}

QHBoxLayout *MXWatermarkDialogBase::createCentralRow()
{
    auto *central = new QWidget;
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(MXUtil_scalePixel(50), MXUtil_scalePixel(10), MXUtil_scalePixel(50),
                              MXUtil_scalePixel(30));
    auto *row = new QHBoxLayout;
    outer->addLayout(row);
    setCentralWidget(central);
    return row;
}

void MXWatermarkDialogBase::showEvent(QShowEvent *event)
{
    // The dialog keeps its drawn size; when the controls need more width
    // than it leaves them (the offset boxes of the alignment rows, in a
    // wider font), the side margins give it up rather than the boxes
    // sliding over each other.
    QWidget *central = centralWidget();
    QLayout *outer = central ? central->layout() : nullptr;
    if (outer) {
        const QMargins margins = outer->contentsMargins();
        const int shortfall = outer->minimumSize().width() - central->width();
        const int spare = margins.left() + margins.right() - 2 * MXUtil_scalePixel(10);
        if (shortfall > 0 && spare > 0) {
            const int cut = std::min(shortfall, spare);
            outer->setContentsMargins(margins.left() - cut / 2, margins.top(),
                margins.right() - (cut - cut / 2), margins.bottom());
        }
    }
    m_finished = false;
    MXDialog::showEvent(event);
}

QComboBox *MXWatermarkDialogBase::createCombo(QWidget *parent, const QString &name, int width)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setItemDelegate(new QStyledItemDelegate(combo));
    if (width > 0)
        combo->setFixedWidth(MXUtil_scalePixel(width));
    return combo;
}

void MXWatermarkDialogBase::createTextControls(QWidget *parent)
{
    m_content = createCombo(parent, QStringLiteral("wmContent"), 190);
    m_content->setEditable(true);
    m_content->addItems({tr("严禁复制"), tr("违者必究")});

    m_font = createCombo(parent, QStringLiteral("wmFont"), 120);
    const QString preferred = QString::fromUtf8(kDefaultFamily);
    QStringList families = QFontDatabase().families(QFontDatabase::SimplifiedChinese);
    families.removeAll(preferred);
    families.prepend(preferred);
    m_font->addItems(families);

    m_size = createCombo(parent, QStringLiteral("wmSize"), 120);
    m_size->addItem(tr("自动"), kAutoFontSize);
    for (int size = 12; size <= 99; ++size)
        m_size->addItem(QString::number(size), size);

    m_slider = new QSlider(Qt::Horizontal, parent);
    m_slider->setObjectName(QStringLiteral("wmSlider"));
    m_slider->setFixedWidth(MXUtil_scalePixel(120));
    m_slider->setRange(0, 100);
    m_slider->setSingleStep(10);
    m_slider->setPageStep(10);
    m_slider->setValue(50);
    m_transparency = createCombo(parent, QStringLiteral("wmTransparency"), 60);
    for (int value = 0; value <= 100; value += 10)
        m_transparency->addItem(QStringLiteral("%1%").arg(value), value);
    m_transparency->setCurrentIndex(5);

    m_textPlacement = createPlacement(parent, QStringLiteral("wmText"), 0);
}

MXWatermarkDialogBase::Placement MXWatermarkDialogBase::createPlacement(QWidget *parent, const QString &prefix,
                                                                         int layoutEntry)
{
    Placement placement;
    placement.layout = createCombo(parent, prefix + QStringLiteral("Layout"), 120);
    placement.layout->addItem(tr("倾斜"), -45);
    placement.layout->addItem(tr("水平"), 0);
    placement.layout->addItem(tr("反向"), 45);
    placement.layout->addItem(tr("自定义"), 0);
    placement.layout->setCurrentIndex(layoutEntry);
    placement.angle = newSpin(parent, prefix + QStringLiteral("Angle"), 360);
    placement.hAlign = createCombo(parent, prefix + QStringLiteral("HAlign"), 120);
    placement.hAlign->addItem(tr("左对齐"), 0);
    placement.hAlign->addItem(tr("居中"), 1);
    placement.hAlign->addItem(tr("右对齐"), 2);
    placement.hAlign->setCurrentIndex(1);
    placement.hOffset = newSpin(parent, prefix + QStringLiteral("HOffset"), 1000);
    placement.vAlign = createCombo(parent, prefix + QStringLiteral("VAlign"), 120);
    placement.vAlign->addItem(tr("上对齐"), 0);
    placement.vAlign->addItem(tr("居中"), 1);
    placement.vAlign->addItem(tr("下对齐"), 2);
    placement.vAlign->setCurrentIndex(1);
    placement.vOffset = newSpin(parent, prefix + QStringLiteral("VOffset"), 1000);
    return placement;
}

void MXWatermarkDialogBase::createRangeControls(QWidget *parent)
{
    m_type = createCombo(parent, QStringLiteral("wmType"), 120);
    m_type->addItem(tr("文档水印"), 0);
    m_type->addItem(tr("运行时水印"), 1);
    m_type->addItem(tr("打印时水印"), 2);
    m_range = createCombo(parent, QStringLiteral("wmRange"), 180);
    m_range->addItem(tr("整篇文档"), 0);
    m_range->addItem(tr("奇数页"), 1);
    m_range->addItem(tr("偶数页"), 2);
    m_range->addItem(tr("指定页面"), 3);
    m_pages = new QLineEdit(QStringLiteral("1,3,5-12"), parent);
    m_pages->setObjectName(QStringLiteral("wmPages"));
    m_pages->setPlaceholderText(tr("如:1,3,5-12"));
    m_pages->setStyleSheet(QStringLiteral("QDialog QLineEdit{min-width:180px;max-width:180px;}"));
    m_pages->setVisible(false);
}

QHBoxLayout *MXWatermarkDialogBase::addRow(QBoxLayout *column, const QString &caption,
                                           const QList<QWidget *> &widgets)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(MXUtil_scalePixel(4));
    auto *label = new QLabel(caption);
    label->setFixedWidth(MXUtil_scalePixel(80));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(label);
    for (QWidget *widget : widgets)
        row->addWidget(widget);
    row->addStretch();
    column->addLayout(row);
    return row;
}

void MXWatermarkDialogBase::addPlacementRows(QBoxLayout *column, const Placement &placement)
{
    addRow(column, tr("版式"), {placement.layout, placement.angle});
    addRow(column, tr("水平对齐"), {placement.hAlign, placement.hOffset, new QLabel(tr("像素"))});
    addRow(column, tr("垂直对齐"), {placement.vAlign, placement.vOffset, new QLabel(tr("像素"))});
}

void MXWatermarkDialogBase::addTransparencyRow(QBoxLayout *column)
{
    addRow(column, tr("透明度"), {m_slider, m_transparency});
}

void MXWatermarkDialogBase::addPreview(QBoxLayout *column, QWidget *parent)
{
    auto *caption = new QLabel(tr("预览"), parent);
    caption->setFixedWidth(MXUtil_scalePixel(80));
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(caption, 0, Qt::AlignHCenter);
    m_preview = new MXPageView(parent);
    m_preview->setObjectName(QStringLiteral("wmPreview"));
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_preview);
    row->addStretch();
    column->addLayout(row);
}

void MXWatermarkDialogBase::addOkRow(QBoxLayout *column, QWidget *parent)
{
    m_ok = new QPushButton(tr("添加水印"), parent);
    m_ok->setObjectName(QStringLiteral("dlgOK"));
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_ok);
    column->addLayout(row);
}

void MXWatermarkDialogBase::connectPlacement(const Placement &placement)
{
    for (QComboBox *combo : {placement.layout, placement.hAlign, placement.vAlign})
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &MXWatermarkDialogBase::redraw);
    for (QSpinBox *spin : {placement.angle, placement.hOffset, placement.vOffset})
        connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this, &MXWatermarkDialogBase::redraw);
}

void MXWatermarkDialogBase::connectShared()
{
    connect(m_content, &QComboBox::editTextChanged, this, &MXWatermarkDialogBase::redraw);
    for (QComboBox *combo : {m_font, m_size})
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &MXWatermarkDialogBase::redraw);
    connectPlacement(m_textPlacement);
    connect(m_slider, &QSlider::valueChanged, this, &MXWatermarkDialogBase::slotSliderMoved);
    connect(m_transparency, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MXWatermarkDialogBase::slotTransChanged);
    connect(m_range, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MXWatermarkDialogBase::slotPageRangeChanged);
    connect(m_ok, &QPushButton::clicked, this, &MXWatermarkDialogBase::slotOkClicked);
    connect(m_preview, &MXPageView::pixResize, this, &MXWatermarkDialogBase::slotPixResize);
    redraw();
}

void MXWatermarkDialogBase::fillTextRecord(stWatermarkParam &record) const
{
    record.kind = 0;
    record.opacity = float((100 - m_slider->value()) / 100.0);
    record.scale = 1.0f;
    record.color = m_textColor;
    record.fontFamily = m_font->currentText();
    record.fontSize = m_size->currentData().toInt();
    record.text = m_content->currentText();
    fillPlacement(record, m_textPlacement);
    record.pages = pagesText();
    record.creator = m_creator;
}

void MXWatermarkDialogBase::fillPlacement(stWatermarkParam &record, const Placement &placement) const
{
    const int h = qBound(0, placement.hAlign->currentIndex(), 2);
    const int v = qBound(0, placement.vAlign->currentIndex(), 2);
    record.anchor = kAnchors[h][v];
    record.xOffset = placement.hOffset->value();
    record.yOffset = placement.vOffset->value();
    // One sign everywhere: the layout's angle plus the spin box's,
    // positive clockwise on the page.
    record.rotation = float(placement.layout->currentData().toInt() + placement.angle->value());
}

QString MXWatermarkDialogBase::pagesText() const
{
    switch (m_range->currentIndex()) {
    case 0:
        return QStringLiteral("all");
    case 1:
        return QStringLiteral("odd");
    case 2:
        return QStringLiteral("even");
    default:
        return m_pages->text();
    }
}

void MXWatermarkDialogBase::redraw()
{
    if (!m_preview || m_page.isNull())
        return;
    m_shown = m_page;
    // A text over the cap is not added, so the preview shows the page
    // without it (and does not spend seconds laying out a pasted book).
    const stWatermarkParam record = currentRecord();
    if (record.kind != 0 || !MXDocWatermarkManager::isTextTooLong(record.text))
        MXDocWatermarkManager::drawPreview(m_shown, record, m_previewScale);
    m_preview->setSinglePixmap(QPixmap::fromImage(m_shown));
}

void MXWatermarkDialogBase::slotPixResize()
{
    if (!m_doc)
        return;
    const QSize page = m_doc->getPageSize(1);
    if (page.width() <= 0 || page.height() <= 0)
        return;
    const int margin = MXUtil_scalePixel(16);
    const double fit = std::min(double(m_preview->height() - margin) / page.height(),
                                double(m_preview->width() - margin) / page.width());
    if (!(fit > 0))
        return;
    // A zoom that gives whole pixels: the page picture is then exactly
    // what the document draws at the zoom the preview uses.
    const float zoom = float(qMax(1, qRound(page.width() * fit))) / float(page.width());
    askForPage(page, zoom);
}

void MXWatermarkDialogBase::askForPage(QSize page, float zoom)
{
    // A closed dialog draws nothing more.
    if (m_finished)
        return;
    const bool working = m_pageQueue && !m_pageQueue->isShutDown();
    if (page == m_wantedPage && zoom == m_wantedZoom) {
        const bool shown = !m_page.isNull() && m_previewScale == zoom;
        if (shown || working)
            return;
    }
    if (!working) {
        // A queue shut down takes no more jobs; its worker may still be
        // inside the engine and ends on its own.
        delete m_pageQueue;
        m_pageQueue = new MXDocViewRenderQueue(m_doc, this);
        connect(m_pageQueue, &MXDocViewRenderQueue::blockRendered, this, &MXWatermarkDialogBase::onPageDrawn);
    }
    m_wantedPage = page;
    m_wantedZoom = zoom;
    MXDocViewRenderJob job;
    job.page = 1;
    job.physicalRect = QRectF(QPointF(0, 0), QSizeF(page));
    job.zoom = zoom;
    job.rotate = m_doc->getRotate();
    job.generation = ++m_pageGeneration;
    m_pageQueue->replaceJobs({job});
}

void MXWatermarkDialogBase::onPageDrawn(const MXDocViewRenderJob &job, const QImage &image)
{
    // Drawn for a size the preview had before: the newer one is on its way.
    if (job.generation != m_pageGeneration)
        return;
    if (image.isNull()) {
        // Stopped from outside (another window of the document went while
        // it was drawn): asked for again.  A page that gives no picture
        // leaves the preview as it was.
        if (job.stopped && m_doc && !m_doc->isLetGo()) {
            m_wantedZoom = 0.0f;
            QTimer::singleShot(0, this, &MXWatermarkDialogBase::slotPixResize);
        }
        return;
    }
    m_page = image.convertToFormat(QImage::Format_RGB32);
    m_previewScale = job.zoom;
    redraw();
}

void MXWatermarkDialogBase::stopPageDrawing()
{
    if (m_pageQueue)
        m_pageQueue->shutDown();
}

void MXWatermarkDialogBase::slotSliderMoved(int value)
{
    // The entry of the slider's band; choosing it moves the slider onto
    // the entry's value.
    m_transparency->setCurrentIndex(qBound(0, value / 10, m_transparency->count() - 1));
    redraw();
}

void MXWatermarkDialogBase::slotTransChanged(int index)
{
    m_slider->setValue(m_transparency->itemData(index).toInt());
    redraw();
}

void MXWatermarkDialogBase::slotPageRangeChanged(int index)
{
    m_pages->setVisible(index == m_range->count() - 1);
}

bool MXWatermarkDialogBase::checkText(const stWatermarkParam &record)
{
    if (record.kind != 0 || !MXDocWatermarkManager::isTextTooLong(record.text))
        return true;
    MXFRAME_INFO("checkText", QStringLiteral("a watermark text of %1 characters").arg(record.text.size()));
    MXMessageBox::information(
        this, tr("提示"), tr("水印文字不能超过%1个字符").arg(MXDocWatermarkManager::kMaxTextLength));
    return false;
}

bool MXWatermarkDialogBase::checkPages()
{
    if (m_range->currentIndex() != 3 || !m_doc->parsePageDesc(m_pages->text()).isEmpty())
        return true;
    MXFRAME_INFO("checkPages", QStringLiteral("no page of the document in \"%1\"").arg(m_pages->text()));
    MXMessageBox::information(this, tr("提示"), tr("页面范围无效"));
    return false;
}

void MXWatermarkDialogBase::slotOkClicked()
{
    if (!m_doc) {
        accept();
        return;
    }
    const stWatermarkParam record = currentRecord();
    if (record.kind == 1 && record.picture.isNull())
        return;
    if (!checkText(record) || !checkPages())
        return;
    const int type = watermarkType();
    // The preview's drawing holds the document while it records the page:
    // it stops first, so that the watermark goes in without waiting for it.
    stopPageDrawing();
    MXDocWatermarkManager *manager = m_doc->getWatermarkManager();
    if (!manager || !manager->addWatermark(record, MXDocWatermarkManager::WatermarkType(type))) {
        MXFRAME_INFO("slotOkClicked", QStringLiteral("the watermark was not added (type %1)").arg(type));
        MXMessageBox::information(this, tr("提示"), tr("添加水印失败"));
        // The dialog stays: its preview is drawn again if it was stopped.
        slotPixResize();
        return;
    }
    // A print watermark changes nothing on screen.
    if (type != MXDocWatermarkManager::PrintWatermark && m_scene)
        m_scene->updateView(-1);
    accept();
}
