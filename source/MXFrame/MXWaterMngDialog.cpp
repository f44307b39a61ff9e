/*
 * Shows a window from which the watermarks written into a document can be removed. The constructor
 * takes the document from the scene, builds a list column and an information column, and connects
 * the signals last. Deleting goes from the button to the document's watermark manager and then
 * back to the scene, which is told to update its view. Without a scene or a document the window
 * can still be built, and the button then deletes nothing.
 */
#include "MXWaterMngDialog.h"

#include "MXDialogParts_p.h"
#include "MXDocViewScene.h"
#include "MXDocWatermarkManager.h"
#include "MXDocument.h"
#include "MXFrameLog_p.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// The document is looked up once, so the dialog keeps working on the one the scene had when it
// opened. It is read from the parameter rather than from m_scene, which keeps it independent of
// the order in which the members are declared.
MXWaterMngDialog::MXWaterMngDialog(MXDocViewScene *scene)
    : MXDialog(scene), m_scene(scene), m_doc(scene ? scene->getDoc() : nullptr)
{
    initCtrl();
    initConnects();
    mxFrameDialog(this, 800, 600, tr("水印管理"));
}

MXWaterMngDialog::~MXWaterMngDialog() = default;

void MXWaterMngDialog::initCtrl()
{
    auto *central = new QWidget;
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(MXUtil_scalePixel(50), MXUtil_scalePixel(20), MXUtil_scalePixel(50),
                              MXUtil_scalePixel(30));
    auto *row = new QHBoxLayout;
    // The order of these two calls sets the sides: the list goes into the row first, the
    // information column after it.
    initListCtrl(row, central);
    initPreviewCtrl(row, central);
    outer->addLayout(row);
    setCentralWidget(central);
}

void MXWaterMngDialog::initListCtrl(QHBoxLayout *row, QWidget *parent)
{
    auto *column = new QVBoxLayout;
    column->setSpacing(MXUtil_scalePixel(50));
    m_list = new QListWidget(parent);
    m_list->setObjectName(QStringLiteral("wmList"));
    m_list->setFixedSize(MXUtil_scalePixel(300), MXUtil_scalePixel(350));
    m_list->setStyleSheet(QStringLiteral("border:1px solid #CCC;border-radius:4px;"));
    column->addWidget(m_list);
    m_delete = new QPushButton(tr("删除水印"), parent);
    m_delete->setObjectName(QStringLiteral("dlgOK"));
    auto *buttons = new QHBoxLayout;
    // The stretches on both sides keep the button centred under the list.
    buttons->addStretch();
    buttons->addWidget(m_delete);
    buttons->addStretch();
    column->addLayout(buttons);
    column->addStretch();
    row->addLayout(column);
}

void MXWaterMngDialog::initPreviewCtrl(QHBoxLayout *row, QWidget *parent)
{
    auto *column = new QVBoxLayout;
    column->setSpacing(MXUtil_scalePixel(20));
    column->addWidget(new QLabel(tr("水印信息"), parent));
    // Adds one line of caption and value labels, as many pairs side by side as it is given. The
    // closing stretch keeps them together at the left.
    const auto addLine = [column, parent](const QList<QPair<QString, QString>> &pairs) {
        auto *line = new QHBoxLayout;
        line->setSpacing(MXUtil_scalePixel(10));
        for (const auto &pair : pairs) {
            line->addWidget(new QLabel(pair.first, parent), 0, Qt::AlignVCenter);
            line->addWidget(new QLabel(pair.second, parent));
        }
        line->addStretch();
        column->addLayout(line);
    };
    addLine({{tr("类型:"), tr("文字水印")}});
    addLine({{tr("内容:"), tr("严禁复制")}});
    addLine({{tr("字体:"), tr("字体")}, {tr("字号:"), tr("自动")}, {tr("颜色:"), tr("自动")}});
    addLine({{tr("版式:"), tr("倾斜")}});
    addLine({{tr("透明度:"), QStringLiteral("80%")}});
    column->addStretch();
    row->addSpacing(MXUtil_scalePixel(30));
    row->addLayout(column);
}

// Needs initCtrl to have run, as the list and the button are created there.
void MXWaterMngDialog::initConnects()
{
    connect(m_list, &QListWidget::itemClicked, this, &MXWaterMngDialog::onWatermarkItemClicked);
    connect(m_delete, &QPushButton::clicked, this, &MXWaterMngDialog::slotWatermarkDelete);
}

void MXWaterMngDialog::onWatermarkItemClicked(QListWidgetItem *item)
{
    m_clicked = item;
}

void MXWaterMngDialog::slotWatermarkDelete()
{
    m_clicked = nullptr;
    if (!m_doc)
        return;
    // The manager is asked for at each deletion and not kept, and without one nothing is changed.
    MXDocWatermarkManager *manager = m_doc->getWatermarkManager();
    if (!manager)
        return;
    // Every watermark written into the document goes, whichever item was
    // clicked: the list names none of them apart.
    const bool deleted = manager->clearWatermark();
    // The result goes only to the log. The view is updated below whether or not the manager
    // reports a deletion.
    MXFRAME_INFO("slotWatermarkDelete", QStringLiteral("document watermarks deleted: %1").arg(deleted));
    if (m_scene)
        m_scene->updateView(-1);
}
