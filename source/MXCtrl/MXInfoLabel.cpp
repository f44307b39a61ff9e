#include "MXInfoLabel.h"

#include "MXScale.h"

MXInfoLabel::MXInfoLabel(const QString &text, QLabel *parent)
    : QLabel(text, parent)
{
    // Only font-size and color are valid here; the other two declarations
    // are kept as the dialogs' sheets have always carried them, and Qt
    // skips them.
    setStyleSheet(QStringLiteral("font-size:%1px;font - weight: 300;min - height:%2;color: #666;")
                      .arg(MXUtil_scalePixel(14))
                      .arg(MXUtil_scalePixel(24)));
}
