/*
 * Offers a text watermark whose colour is picked from a fixed table of levels. The base class
 * supplies the shared text, placement, range and preview parts; createWindow() arranges them and
 * adds the level box. A change of level goes through slotDrawColorChanged() into m_textColor and
 * redraws, while currentRecord() gathers the settings on request. The constructor's order matters:
 * the creator is set before createWindow() prints it, and signals are connected once the controls
 * exist.
 */
#include "MXAntiFakeDialog.h"

#include "MXDialogParts_p.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSysInfo>
#include <QVBoxLayout>

namespace {
// The colours of the eighteen levels, AARRGGBB without the alpha: level 1
// is the palest.
const char *const kLevels[] = {"FDFEFF", "FDFEFE", "FDFEFD", "FDFEFC", "FDFEFB", "FDFEFA",
                               "FDFEF9", "FDFEF8", "FDFEF7", "FDFEF6", "FDFEF5", "FDFEF4",
                               "FDFEF3", "FDFEF2", "FDFEF1", "FDFEF0", "FDFEE0", "FDFED2"};
} // namespace

MXAntiFakeDialog::MXAntiFakeDialog(MXDocViewScene *scene)
    : MXWatermarkDialogBase(scene)
{
    // The host name is what traces a copy back: kept whoever is logged in.
    m_creator = QSysInfo::machineHostName();
    // The same colour as the table's first entry, FDFEFF. The box starts on that entry without the
    // slot having run, so it has to be set here.
    m_textColor = QColor(253, 254, 255);
    createWindow();
    // Connected after the box is filled: the first addItem() moves the index from -1 to 0 and
    // would otherwise ask for a redraw half way through construction.
    connect(m_level, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MXAntiFakeDialog::slotDrawColorChanged);
    connectShared();
    mxFrameDialog(this, 646, 490, tr("防伪溯源"));
}

MXAntiFakeDialog::~MXAntiFakeDialog() = default;

void MXAntiFakeDialog::createWindow()
{
    QHBoxLayout *row = createCentralRow();
    QWidget *central = centralWidget();
    auto *settings = new QVBoxLayout;
    settings->setSpacing(MXUtil_scalePixel(20));
    auto *kind = new QRadioButton(tr("文字水印"), central);
    kind->setObjectName(QStringLiteral("wmKindText"));
    kind->setStyleSheet(QStringLiteral("QRadioButton{font-weight: 400;}"));
    kind->setChecked(true);
    settings->addWidget(kind);

    auto *page = new QWidget(central);
    auto *text = new QVBoxLayout(page);
    text->setContentsMargins(0, 0, 0, 0);
    // The addRow() calls below read the control pointers at once, so the controls have to be made
    // before them.
    createTextControls(page);
    m_level = createCombo(page, QStringLiteral("wmLevel"), 120);
    // The user sees 1 to 18; the colour travels as item data. The count comes from the table, so a
    // new entry there becomes a new level.
    for (int i = 0; i < int(sizeof kLevels / sizeof kLevels[0]); ++i)
        m_level->addItem(QString::number(i + 1), QString::fromLatin1(kLevels[i]));
    createRangeControls(page);
    addRow(text, tr("内容"), {m_content});
    addRow(text, tr("字体"), {m_font});
    addRow(text, tr("字号"), {m_size});
    addPlacementRows(text, m_textPlacement);
    addRow(text, tr("等级"), {m_level});
    addTransparencyRow(text);
    addRow(text, tr("水印类型"), {m_type});
    addRow(text, tr("应用于"), {m_range});
    auto *pagesRow = new QHBoxLayout;
    pagesRow->addSpacing(MXUtil_scalePixel(84));
    pagesRow->addWidget(m_pages);
    pagesRow->addStretch();
    text->addLayout(pagesRow);
    auto *creator = new QLabel(tr("创建者：%1").arg(m_creator), page);
    creator->setObjectName(QStringLiteral("wmCreator"));
    auto *creatorRow = new QHBoxLayout;
    creatorRow->addSpacing(MXUtil_scalePixel(84));
    creatorRow->addWidget(creator);
    creatorRow->addStretch();
    text->addLayout(creatorRow);
    settings->addWidget(page);
    settings->addStretch();

    auto *preview = new QVBoxLayout;
    addPreview(preview, central);
    // Spare height is shared 7 to 1 around the OK row: of 80 spare pixels, 70 go above it and 10
    // below.
    preview->addStretch(7);
    addOkRow(preview, central);
    preview->addStretch(1);
    row->addLayout(settings);
    row->addStretch();
    row->addLayout(preview);
}

// The flag is set after fillTextRecord(), so it holds whatever the shared part wrote.
stWatermarkParam MXAntiFakeDialog::currentRecord() const
{
    stWatermarkParam record;
    fillTextRecord(record);
    // Always over the content: under a page's own picture it would vanish.
    record.inverse = true;
    return record;
}

// Level 17 is index 16 with FDFEE0, which gives red 253, green 254, blue 224. The colour is stored
// before redraw().
void MXAntiFakeDialog::slotDrawColorChanged(int index)
{
    // Six digits: red, green and blue; the opacity comes from the
    // transparency alone.
    const QColor level = MXTool::rgbaToColor(m_level->itemData(index).toString());
    m_textColor = QColor(level.red(), level.green(), level.blue());
    redraw();
}
