/*
 * Builds the sheets on first use and keeps them in function-local caches, which are rebuilt when
 * the display density changes. Callers share the cached string until then.
 */
#include "MXRibbonStyleSheets.h"

#include "MXScale.h"

#include <QFile>
#include <QWidget>

namespace {

QString readResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

struct ScaledSheet
{
    int dpi = 0;
    int radius = -1;
    QString text;
};

} // namespace

QString MXRibbonStyleSheets::control()
{
    static ScaledSheet cache;
    const int dpi = MXUtil_scaleDpi();
    // An empty text counts as not cached, so a failed read is tried again on the next call.
    if (cache.dpi != dpi || cache.text.isEmpty()) {
        cache.text = stringScalePixel(readResource(QStringLiteral(":/res/defaultControl.qss")));
        cache.dpi = dpi;
    }
    return cache.text;
}

bool MXRibbonStyleSheets::carriesControl(const QWidget *widget)
{
    // Compared by content, so a sheet set before a density change no longer matches.
    const QString sheet = control();
    for (; widget; widget = widget->parentWidget()) {
        if (widget->styleSheet() == sheet)
            return true;
    }
    return false;
}

QString MXRibbonStyleSheets::bar(int radius)
{
    static ScaledSheet cache;
    const int dpi = MXUtil_scaleDpi();
    // One radius is kept at a time: calls alternating between 4 and 8 rebuild the text each time.
    if (cache.dpi != dpi || cache.radius != radius || cache.text.isEmpty()) {
        QString text = readResource(QStringLiteral(":/res/default.qss"));
        text.replace(QLatin1String("{radius}"), QString::number(radius));
        cache.text = stringScalePixel(text);
        cache.dpi = dpi;
        cache.radius = radius;
    }
    return cache.text;
}

QString MXRibbonStyleSheets::separator()
{
    static const QString sheet =
        QStringLiteral("QFrame{background:transparent;border:1px solid rgba(0,0,0,20);}");
    return sheet;
}
