/*
 * Lets the user compose a text or picture watermark and turns the state of the controls into one
 * stWatermarkParam. The constructor builds the two columns of widgets, then connects them, since
 * the slots use pointers that the building steps set. From then on a change of kind, colour,
 * scale, layer or picture ends in redraw(), and currentRecord() reads the controls afresh whenever
 * it is called. Only the kind, the text colour with its list entry, and the loaded picture are
 * kept as members beside the widgets. A picture that cannot be used leaves the one loaded before
 * in place.
 */
#include "MXWaterMarkDialog.h"

#include "MXDialogParts_p.h"
#include "MXFailureText.h"
#include "MXFileDialog.h"
#include "MXFrameLog_p.h"
#include "MXGlobalManager.h"
#include "MXMessageBox.h"
#include "MXPicture.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <cerrno>

namespace {
// The largest picture side read, as everywhere pictures are taken in.
const int kMaxPictureSide = 10000;
// A document keeps the picture in one package entry, which the engine
// bounds at 64 MiB.
const int kMaxPictureBytes = 64 * 1024 * 1024;
// Item data that marks the custom entry of the colour list. It is compared as it stands and never
// translated, so slotDrawColorChanged finds the entry in any interface language.
const char kCustomColor[] = "自定义";
} // namespace

MXWaterMarkDialog::MXWaterMarkDialog(MXDocViewScene *scene)
    : MXWatermarkDialogBase(scene)
{
    m_creator = homeUserName();
    createWindow();
    // Connected only after every combo is filled: adding the first item to an empty combo changes
    // its current index, which would otherwise run the slots and redraw() on a half-built dialog.
    createConnects();
    mxFrameDialog(this, 646, 670, tr("水印"));
}

MXWaterMarkDialog::~MXWaterMarkDialog() = default;

QString MXWaterMarkDialog::homeUserName()
{
    // Empty parts are skipped, so a trailing slash does no harm: "/home/user/" and "/home/user"
    // both give "user". An empty path gives an empty name.
    const QString home = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    return home.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
}

void MXWaterMarkDialog::createWindow()
{
    QHBoxLayout *row = createCentralRow();
    QWidget *central = centralWidget();
    auto *settings = new QVBoxLayout;
    settings->setSpacing(MXUtil_scalePixel(20));
    auto *preview = new QVBoxLayout;
    initSetCtrl(settings, central);
    initPreviewCtrl(preview, central);
    row->addLayout(settings);
    row->addStretch();
    row->addLayout(preview);
}

// Both kinds' pages stay visible one under the other, each below its radio button. The kind is
// switched by enabling one page and disabling the other, so what was entered on either page
// survives a switch.
void MXWaterMarkDialog::initSetCtrl(QVBoxLayout *column, QWidget *parent)
{
    const QString radioStyle = QStringLiteral("QRadioButton{font-weight: 400;}");
    auto *textKind = new QRadioButton(tr("文字水印"), parent);
    auto *pictureKind = new QRadioButton(tr("图片水印"), parent);
    textKind->setObjectName(QStringLiteral("wmKindText"));
    pictureKind->setObjectName(QStringLiteral("wmKindPicture"));
    for (QRadioButton *radio : {textKind, pictureKind})
        radio->setStyleSheet(radioStyle);
    m_kinds = new QButtonGroup(this);
    // The ids are the values m_kind takes and slotWatermarkTypeChanged receives: 0 for text, 1 for
    // picture.
    m_kinds->addButton(textKind, 0);
    m_kinds->addButton(pictureKind, 1);
    // idClicked is sent for clicks by the user, not for setChecked, so the starting state is set
    // by hand. This button, the initial m_kind of 0 and the disabled picture page below have to
    // agree.
    textKind->setChecked(true);

    m_textPage = new QWidget(parent);
    auto *text = new QVBoxLayout(m_textPage);
    text->setContentsMargins(0, 0, 0, 0);
    createTextControls(m_textPage);
    m_color = createCombo(m_textPage, QStringLiteral("wmColor"), 120);
    // slotDrawColorChanged works from the item data, never from the translated label. A new colour
    // needs its value in the same eight-digit form, which goes to MXTool::rgbaToColor.
    m_color->addItem(tr("自动"), QStringLiteral("FFCCCCCC"));
    m_color->addItem(tr("白色"), QStringLiteral("FFFFFFFF"));
    m_color->addItem(tr("黑色"), QStringLiteral("FF000000"));
    m_color->addItem(tr("红色"), QStringLiteral("FFFF0000"));
    m_color->addItem(tr("绿色"), QStringLiteral("FF00FF00"));
    m_color->addItem(tr("蓝色"), QStringLiteral("FF0000FF"));
    m_color->addItem(tr("自定义"), QString::fromUtf8(kCustomColor));
    addRow(text, tr("内容"), {m_content});
    addRow(text, tr("字体"), {m_font});
    addRow(text, tr("字号"), {m_size});
    addRow(text, tr("颜色"), {m_color});
    addPlacementRows(text, m_textPlacement);
    addTransparencyRow(text);

    m_picturePage = new QWidget(parent);
    auto *picture = new QVBoxLayout(m_picturePage);
    picture->setContentsMargins(0, 0, 0, 0);
    auto *load = new QPushButton(tr("选择图片"), m_picturePage);
    load->setObjectName(QStringLiteral("wmPicLoad"));
    load->setStyleSheet(QStringLiteral("margin-left:65;width:100;max-width:100"));
    connect(load, &QPushButton::clicked, this, &MXWaterMarkDialog::slotLoadBtnClicked);
    m_pictureState = new QLabel(m_picturePage);
    m_pictureState->setObjectName(QStringLiteral("wmPicState"));
    m_pictureState->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *loadRow = new QHBoxLayout;
    loadRow->setSpacing(MXUtil_scalePixel(10));
    loadRow->addWidget(load);
    loadRow->addWidget(m_pictureState);
    loadRow->addStretch();
    picture->addLayout(loadRow);
    m_scale = createCombo(m_picturePage, QStringLiteral("wmScale"), 120);
    // The automatic entry carries 100, the same data as the "100%" entry, so both give a scale of
    // 1.0. As the first item it is also the default.
    m_scale->addItem(tr("自动"), 100);
    for (int value = 10; value <= 100; value += 10)
        m_scale->addItem(QStringLiteral("%1%").arg(value), value);
    addRow(picture, tr("缩放"), {m_scale});
    m_picturePlacement = createPlacement(m_picturePage, QStringLiteral("wmPic"), 1);
    addPlacementRows(picture, m_picturePlacement);
    picture->addStretch();
    m_picturePage->setEnabled(false);

    column->addWidget(textKind);
    column->addWidget(m_textPage);
    column->addWidget(pictureKind);
    column->addWidget(m_picturePage);
}

void MXWaterMarkDialog::initPreviewCtrl(QVBoxLayout *column, QWidget *parent)
{
    addPreview(column, parent);
    // The stretches of 7, 1 and 1 in this column give most of its spare height to the gap under
    // the preview, which pushes the layer, type and range rows down towards the OK row.
    column->addStretch(7);
    m_layer = createCombo(parent, QStringLiteral("wmLayer"), 120);
    // currentRecord tests the row's index, not its data, so "over the text" has to stay the first
    // entry.
    m_layer->addItem(tr("浮于文字上方"), 0);
    m_layer->addItem(tr("浮于文字下方"), 1);
    createRangeControls(parent);
    auto *block = new QVBoxLayout;
    block->setSpacing(MXUtil_scalePixel(10));
    auto *layerRow = new QHBoxLayout;
    layerRow->addWidget(new QLabel(tr("水印层次"), parent));
    layerRow->addWidget(m_layer);
    layerRow->addStretch();
    block->addLayout(layerRow);
    auto *typeRow = new QHBoxLayout;
    typeRow->addWidget(new QLabel(tr("水印类型"), parent));
    typeRow->addWidget(m_type);
    typeRow->addStretch();
    block->addLayout(typeRow);
    auto *rangeRow = new QHBoxLayout;
    rangeRow->addWidget(new QLabel(tr("应用于"), parent));
    rangeRow->addWidget(m_range);
    rangeRow->addStretch();
    block->addLayout(rangeRow);
    block->addWidget(m_pages, 0, Qt::AlignRight);
    column->addLayout(block);
    column->addStretch(1);
    addOkRow(column, parent);
    column->addStretch(1);
}

void MXWaterMarkDialog::createConnects()
{
    // The kind and the colour need slots of their own because they change members. Scale and layer
    // go straight to redraw(), as currentRecord reads them from their combos.
    connect(m_kinds, &QButtonGroup::idClicked, this,
            &MXWaterMarkDialog::slotWatermarkTypeChanged);
    connect(m_color, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MXWaterMarkDialog::slotDrawColorChanged);
    connect(m_scale, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &MXWaterMarkDialog::redraw);
    connect(m_layer, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &MXWaterMarkDialog::redraw);
    connectPlacement(m_picturePlacement);
    connectShared();
}

// The record starts as a text watermark, and the picture kind then overwrites what differs. A
// field the picture branch does not set keeps the value fillTextRecord gave it.
stWatermarkParam MXWaterMarkDialog::currentRecord() const
{
    stWatermarkParam record;
    fillTextRecord(record);
    if (m_kind == 1) {
        // A picture carries its own colours, drawn opaque.
        record.kind = 1;
        record.opacity = 1.0f;
        record.text.clear();
        // The item data is a whole percentage: the "70%" entry holds 70 and gives 0.7.
        record.scale = float(m_scale->currentData().toInt() / 100.0);
        fillPlacement(record, m_picturePlacement);
        record.picture = m_picture;
    }
    // Set for both kinds: true when the watermark lies over the text, false when it lies under it.
    record.inverse = m_layer->currentIndex() == 0;
    return record;
}

void MXWaterMarkDialog::slotWatermarkTypeChanged(int id)
{
    // m_kind is set first because updateOkButton below reads it. A picture loaded earlier is kept
    // while the text kind is chosen, so switching back enables OK again at once.
    m_kind = id == 0 ? 0 : 1;
    m_textPage->setEnabled(m_kind == 0);
    m_picturePage->setEnabled(m_kind == 1);
    updateOkButton();
    redraw();
}

void MXWaterMarkDialog::updateOkButton()
{
    // A picture watermark without a picture would add nothing.
    m_ok->setEnabled(m_kind == 0 || !m_picture.isNull());
}

void MXWaterMarkDialog::slotDrawColorChanged(int index)
{
    const QString value = m_color->itemData(index).toString();
    if (value != QString::fromUtf8(kCustomColor)) {
        m_textColor = MXTool::rgbaToColor(value);
        // Remembers the last accepted entry, which a cancelled colour dialog goes back to.
        m_colorIndex = index;
        redraw();
        return;
    }
    clearMousePress();
    const QColor chosen = QColorDialog::getColor(Qt::white, this, tr("颜色"));
    if (!chosen.isValid()) {
        // Cancelled: the colour and the entry shown stay what they were.
        const QSignalBlocker blocker(m_color);
        // Going from red (index 3) to the custom entry (index 6) and cancelling puts 3 back. With
        // the signal blocked, this slot does not run again for that step.
        m_color->setCurrentIndex(m_colorIndex);
        return;
    }
    m_textColor = chosen;
    m_colorIndex = index;
    redraw();
}

// Each check that fails puts its reason into refused, and an empty refused after the last one
// means success. Members change only at that point, so a refusal at any step leaves the picture,
// its label and the OK button untouched.
bool MXWaterMarkDialog::loadPicture(const QString &path, QString *why)
{
    QString refused;
    const QString shown = QDir::toNativeSeparators(path);
    // Read from a regular file only, and only to the bound: a FIFO chosen
    // here would hold the dialog for good, a device never ends.
    QByteArray bytes;
    // One byte more than the bound is asked for, so that a file of exactly 67108864 bytes passes
    // while a longer one shows itself by the extra byte.
    const MXFileHead read = MXUtil_readFileHead(path, kMaxPictureBytes + 1, &bytes);
    // Copied at once, since any later call may overwrite errno.
    const int error = errno;
    if (read == MXFileHead::NotRegular) {
        refused = MXUtil_notRegularText(path);
    } else if (read == MXFileHead::Failed) {
        const QString system = MXUtil_errnoText(error);
        refused = QStringLiteral("%1: %2").arg(shown, system.isEmpty() ? tr("文件无法读取") : system);
    } else if (bytes.size() > kMaxPictureBytes) {
        // No call failed here; EFBIG only borrows the system's own wording for a file that is too
        // large.
        refused = QStringLiteral("%1: %2").arg(shown, MXUtil_errnoText(EFBIG));
    } else {
        MXUtil_releaseImagePlugins(); // a picture of any kind
        QBuffer source(&bytes);
        source.open(QIODevice::ReadOnly);
        QImageReader reader(&source);
        // Asks for the dimensions before any pixels are decoded, so an oversized picture is
        // refused without allocating memory for it. A side of 10000 passes, 10001 does not.
        const QSize size = reader.size();
        QImage image;
        if (!size.isValid())
            refused = tr("%1: 不是可以读取的图片").arg(shown);
        else if (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide)
            refused = tr("%1: 图片有 %2 x %3 像素，超过每边 %4 像素的上限")
                          .arg(shown)
                          .arg(size.width())
                          .arg(size.height())
                          .arg(kMaxPictureSide);
        else if (!reader.read(&image))
            refused = tr("%1: 图片无法读取").arg(shown);
        if (refused.isEmpty()) {
            m_picture = QPixmap::fromImage(image);
            m_pictureState->setText(tr("图片已加载"));
            // Comes after m_picture is set, because the button's state depends on it.
            updateOkButton();
            redraw();
            return true;
        }
    }
    // All refusals meet here, so the reason is logged even when the caller passes no string for
    // it.
    MXFRAME_INFO("loadPicture", QStringLiteral("picture refused: %1").arg(refused));
    if (why)
        *why = refused;
    return false;
}

void MXWaterMarkDialog::slotLoadBtnClicked()
{
    clearMousePress();
    MXGlobalManager *global = MXGlobalManager::instance();
    const QString path = getOpenFileName(this, "加载图片", global->lastWatermarkPicturePath(),
                                         tr("图片(*.png *.gif)"), nullptr);
    if (path.isEmpty())
        return;
    // Stored before the picture is tried, so the next file dialog starts from this path even if
    // the file is refused.
    global->setLastWatermarkPicturePath(path);
    // The picture kept so far stays; the box says which file and why.
    QString why;
    // Success needs nothing more here: loadPicture has already updated the label, the OK button
    // and the preview.
    if (!loadPicture(path, &why))
        MXMessageBox::information(this, tr("提示"), tr("图片加载失败") + QLatin1Char('\n') + why, MXMessageBox::Ok,
            MXMessageBox::Error);
}
