#ifndef UILOADATTRIBUTES_H
#define UILOADATTRIBUTES_H

#include <QDomElement>
#include <QString>

// How a ribbon description's attribute values read: an absent attribute is
// the empty text, a flag is true only for "true" in any capitalisation, a
// number is a decimal integer with 0 for an absent or malformed value.
namespace UILoadAttributes {

inline QString text(const QDomElement &element, const char *name)
{
    return element.attribute(QLatin1String(name));
}

inline bool flag(const QDomElement &element, const char *name)
{
    return text(element, name).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

inline int number(const QDomElement &element, const char *name)
{
    bool ok = false;
    const int value = text(element, name).toInt(&ok, 10);
    return ok ? value : 0;
}

inline float fraction(const QDomElement &element, const char *name)
{
    bool ok = false;
    const float value = text(element, name).toFloat(&ok);
    return ok ? value : 0.0f;
}

} // namespace UILoadAttributes

#endif // UILOADATTRIBUTES_H
