/*
 * Builds a fixed column of picture buttons from one table and reports clicks by table row. The row
 * number is the shared key: it picks the picture and tip, the slot in m_buttons, the value sent
 * with toolBarClicked() and the button that setCheckStatus() checks.
 */
#include "MXPanelToolBar.h"

#include "MXButton.h"
#include "MXCtrlTheme_p.h"
#include "MXScale.h"

#include <QVBoxLayout>

namespace {

struct PanelButton {
    const char *stem;     // "panel/<stem>.png", and "_hover" for hover and checked
    const char *toolTip;
};

// A row moved or inserted here renumbers the signal and the checked state for the owner.
// QT_TRANSLATE_NOOP just marks the text for the translation tools; the constructor looks it up
// with tr().
const PanelButton kPanelButtons[MXPanelToolBar::ButtonCount] = {
    {"outline", QT_TRANSLATE_NOOP("MXPanelToolBar", "大纲")},
    {"thumbnail", QT_TRANSLATE_NOOP("MXPanelToolBar", "缩略图")},
    {"bookmark", QT_TRANSLATE_NOOP("MXPanelToolBar", "书签")},
    {"customtag", QT_TRANSLATE_NOOP("MXPanelToolBar", "语义树")},
    {"annot", QT_TRANSLATE_NOOP("MXPanelToolBar", "批注")},
    {"maplayer", QT_TRANSLATE_NOOP("MXPanelToolBar", "图层")},
    {"signature", QT_TRANSLATE_NOOP("MXPanelToolBar", "数字签名")},
    {"multiDoc", QT_TRANSLATE_NOOP("MXPanelToolBar", "多文档")},
    {"modify", QT_TRANSLATE_NOOP("MXPanelToolBar", "修订")},
    {"attached", QT_TRANSLATE_NOOP("MXPanelToolBar", "附件")},
};

} // namespace

MXPanelToolBar::MXPanelToolBar(QWidget *parent)
    : QWidget(parent)
{
    // A right click makes the bar emit customContextMenuRequested(), from which an owner can open
    // a menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
    m_layout = new QVBoxLayout;

    const int side = MXUtil_scalePixel(32);
    for (int i = 0; i < ButtonCount; ++i) {
        const QString stem = QStringLiteral("panel/") + QString::fromLatin1(kPanelButtons[i].stem);
        auto *button = new MXButton;
        button->setButtonSize(side, side);
        button->SetBkColor(QColor(0, 0, 0, 0));
        button->setImage(MXCtrlTheme::path(stem + ".png"), MXButton::Normal);
        button->setImage(MXCtrlTheme::path(stem + "_hover.png"), MXButton::Checked);
        button->setImage(MXCtrlTheme::path(stem + "_hover.png"), MXButton::Hover);
        if (i == 0)
            button->setChecked(true);
        button->setToolTip(tr(kPanelButtons[i].toolTip));
        // Stretch each picture over the whole button.
        button->setAlignment(Qt::AlignTop);
        m_buttons[i] = button;
    }

    m_layout->setSpacing(MXUtil_scalePixel(10));
    m_layout->setContentsMargins(0, 0, 0, 0);
    for (MXButton *button : m_buttons)
        m_layout->addWidget(button);
    // The stretch takes the spare height, so the buttons do not spread out in a tall bar.
    m_layout->addStretch();

    // The lambda copies i, so each button keeps its own number after the loop.
    for (int i = 0; i < ButtonCount; ++i)
        connect(m_buttons[i], &MXButton::clicked, this, [this, i]() { Q_EMIT toolBarClicked(i); });

    setLayout(m_layout);
    setFixedWidth(side);
}

bool MXPanelToolBar::setCheckStatus(int index)
{
    for (int i = 0; i < ButtonCount; ++i)
        m_buttons[i]->setChecked(i == index);
    return true;
}

MXButton *MXPanelToolBar::button(int index) const
{
    return index >= 0 && index < ButtonCount ? m_buttons[index] : nullptr;
}
