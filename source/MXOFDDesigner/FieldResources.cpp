/*
 * Opens the files compiled into this library by their ":/" paths. Each path that reads one goes
 * through load() first, since an unregistered resource cannot be opened.
 */
#include "FieldResources.h"

#include "Log.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerDesignerResources()
{
    Q_INIT_RESOURCE(MXOFDDesignerCore);
}

void FieldResources::load()
{
    // The comma expression registers while the static is initialised, so later calls skip it.
    static const bool loaded = (registerDesignerResources(), true);
    Q_UNUSED(loaded);
}

QByteArray FieldResources::checkMarkFont()
{
    load();
    QFile file(QStringLiteral(":/fonts/gou.ttf"));
    if (!file.open(QIODevice::ReadOnly)) {
        MXLOG_WARN(QStringLiteral("FieldResources: the check-mark font cannot be read"));
        return QByteArray();
    }
    return file.readAll();
}

QString FieldResources::registerCheckMarkFont()
{
    // The static keeps the first outcome, a failure included: an empty family is returned from
    // then on without another try.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFontFromData(checkMarkFont());
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        if (families.isEmpty())
            MXLOG_WARN(QStringLiteral("FieldResources: the check-mark font could not be added to the font database"));
        // value(0) gives an empty string for an empty list, where first() would not be allowed.
        return families.value(0);
    }();
    return family;
}

QImage FieldResources::qrPlaceholder()
{
    load();
    static const QImage placeholder(QStringLiteral(":/image/qr.png"));
    return placeholder;
}
