// The OFD window's document properties and find commands.
#include "OfdChildFrame.h"

#include "MXDocPropDialog.h"
#include "MXFindDialog.h"
#include "MXFrame.h"
#include "MXFrameLog_p.h"
#include "MXScale.h"

#include <QScreen>

void OfdChildFrame::on_appmenu_docproperty_clicked()
{
    MXFRAME_INFO("OfdChildFrame::on_appmenu_docproperty_clicked", QStringLiteral("call in."));
    if (!m_frame)
        return;
    MXDocPropDialog dialog(m_frame);
    dialog.doModel();
}

void OfdChildFrame::FindFirst()
{
    MXFRAME_INFO("OfdChildFrame::FindFirst", QStringLiteral("OfdChildFrame::FindFirst"));
    triggeredTextFind();
}

void OfdChildFrame::triggeredTextFind()
{
    MXFindDialog *dialog = m_frame ? m_frame->getFindDlg() : nullptr;
    if (!dialog)
        return;
    dialog->show();
    // Right-aligned with a window of this one's size centred on its screen,
    // 100 pixels below that window's top.
    const QScreen *screen = this->screen();
    const QRect area = screen ? screen->geometry() : QRect(QPoint(), size());
    const QRect own = geometry();
    dialog->move((area.width() - own.width()) / 2 + own.width() - dialog->width(),
                 (area.height() - own.height()) / 2 + MXUtil_scalePixel(100));
    dialog->raise();
    dialog->activateWindow();
}
