/*
 * Lays out the about box from a fixed list of text lines. createWindow() has to run before
 * createConnects(), because it creates the OK button that the latter connects. A click on OK
 * accepts the dialog, which then deletes itself.
 */
#include "MXAboutDialog.h"

#include "MXDialogParts_p.h"
#include "MXProductVersion.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

MXAboutDialog::MXAboutDialog(QWidget *parent)
    : MXDialog(parent)
{
    createWindow();
    createConnects();
    mxFrameDialog(this, 596, 395, tr("关于"));
    initDlgData();
    // This makes closing delete the object, so it must be created with new and not be used after
    // it closes.
    setAttribute(Qt::WA_DeleteOnClose);
}

QStringList MXAboutDialog::textLines()
{
    return {
        QStringLiteral("Mirvex"),
        tr("版本 %1").arg(QStringLiteral(MIRVEX_PRODUCT_VERSION)),
        tr("阅读 OFD、PDF 文档与图片，查找文字，翻页缩放。"),
        tr("批注、编辑页面、添加水印，导出与转换文档。"),
        tr("以电子印章签章，验证文档中的签章与签名。"),
        tr("打印文档，在本地与网络之间打开和保存文档。"),
        tr("本软件使用了多个开源组件，它们的名称、许可证与网址见“帮助 → 致谢”。"),
    };
}

void MXAboutDialog::createWindow()
{
    auto *central = new QWidget;
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(MXUtil_scalePixel(30), MXUtil_scalePixel(10),
        MXUtil_scalePixel(40), MXUtil_scalePixel(30));
    outer->setSpacing(0);

    auto *row = new QHBoxLayout;
    row->setSpacing(MXUtil_scalePixel(20));
    auto *iconColumn = new QVBoxLayout;
    auto *icon = new QLabel(central);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setStyleSheet(
        QStringLiteral("max-width:64px;max-height:64px;width:64px;height:64px;"));
    icon->setPixmap(QPixmap(mxThemeFile(QStringLiteral("icon_64x64.png"))));
    // Fits the pixmap to the label, whose size the sheet above limits to 64 pixels.
    icon->setScaledContents(true);
    iconColumn->addWidget(icon);
    // Takes up the spare height, which keeps the icon at the top beside the first line.
    iconColumn->addStretch();
    row->addLayout(iconColumn);

    auto *textColumn = new QVBoxLayout;
    textColumn->setSpacing(MXUtil_scalePixel(6));
    const QStringList lines = textLines();
    // Lines are styled by position: the first is the heading and the last is set apart by extra
    // space. A line added to textLines() therefore belongs between them.
    for (int i = 0; i < lines.size(); ++i) {
        auto *label = new QLabel(lines.at(i), central);
        label->setObjectName(QStringLiteral("aboutLine"));
        label->setWordWrap(true);
        if (i == 0) {
            // The name stands out at the title's size; the dialog's sheet
            // would override a font set on the label.
            label->setStyleSheet(QStringLiteral("font-size:%1px;font-weight:bold;")
                                     .arg(MXUtil_scalePixel(22)));
        } else if (i == lines.size() - 1) {
            textColumn->addSpacing(MXUtil_scalePixel(10));
        }
        textColumn->addWidget(label);
    }
    textColumn->addStretch();
    // The stretch factor 1 gives spare width to the text, while the icon column keeps its own.
    row->addLayout(textColumn, 1);
    outer->addLayout(row, 1);

    m_ok = mxAddOkRow(outer, central);
    setCentralWidget(central);
}

void MXAboutDialog::createConnects()
{
    connect(m_ok, &QPushButton::clicked, this, &MXAboutDialog::slotOkClicked);
}

void MXAboutDialog::initDlgData() { }

void MXAboutDialog::slotOkClicked()
{
    // sender() is null when the slot is called directly, so only the button's signal closes the
    // box.
    if (sender() == m_ok)
        accept();
}
