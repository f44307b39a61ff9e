/*
 * Reads a theme's XML file into a DOM tree and answers lookups by dotted key from it. find does
 * the walk and remembers its answers; findInt, findBool and findColor convert the text it returns.
 * load has to succeed before a lookup yields anything, whereas resource and kindPicture need
 * setThemePath instead.
 */
#include "MXTheme.h"

#include "Log.h"
#include "MXScale.h"

#include <QFile>
#include <QFileInfo>

MXTheme::MXTheme(QObject *parent)
    : QObject(parent)
    , m_fontName(tr("黑体"))
    , m_fontSize(MXUtil_scalePixel(9))
{
}

bool MXTheme::load(QString path)
{
    MXLOG_DEBUG(QStringLiteral("theme::load: %1").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    file.close();

    QDomDocument document;
    if (!document.setContent(bytes, true))
        return false;
    const QDomElement root = document.documentElement();
    if (root.isNull() || root.tagName() != QLatin1String("Theme"))
        return false;
    // Members change only after the checks above have passed, so a failed load keeps the previous
    // document. Cached answers belong to the old document and go with it.
    m_document = document;
    m_root = root;
    m_found.clear();
    m_loaded = true;
    return true;
}

void MXTheme::setThemePath(QString path)
{
    m_themePath = path;
}

QString MXTheme::resource(QString name) const
{
    return m_themePath + "/" + name;
}

QString MXTheme::kindPicture(const QString &suffix) const
{
    // For "PDF", PDF.png is tried first and then pdf.png; the second path is returned without a
    // check that it exists.
    QString file = resource(suffix + QStringLiteral(".png"));
    if (suffix != suffix.toLower() && !QFileInfo::exists(file))
        file = resource(suffix.toLower() + QStringLiteral(".png"));
    return file;
}

QString MXTheme::find(QString key)
{
    if (key.isEmpty() || !m_loaded)
        return QString();
    auto it = m_found.constFind(key);
    if (it != m_found.constEnd())
        return it.value();

    QStringList parts = key.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    const QDomElement element = findElement(parts, 0, m_root);
    const QString text = element.isNull() ? QString() : element.text();
    // The text is kept unscaled, so findInt follows a later change of DPI.
    m_found.insert(key, text);
    return text;
}

QDomElement MXTheme::findElement(QStringList &keys, int index, QDomElement &parent)
{
    QDomElement current = parent;
    for (int i = index; i < keys.size() && !current.isNull(); ++i)
        current = current.firstChildElement(keys.at(i));
    return current;
}

int MXTheme::findInt(QString key)
{
    const QString text = find(key);
    if (text.isEmpty())
        return 0;
    // At 144 DPI the text "25" gives 37, from 37.5 truncated.
    return MXUtil_scalePixel(text.toInt(nullptr, 10));
}

bool MXTheme::findBool(QString key)
{
    return find(key).toLower() == QLatin1String("true");
}

QColor MXTheme::findColor(QString key)
{
    const QString text = find(key);
    if (text.size() != 7 || !text.startsWith(QLatin1Char('#')))
        return QColor(0, 0, 0, 255);
    // A pair that is not hexadecimal reads as 0 for its channel only.
    const uint red = text.midRef(1, 2).toUInt(nullptr, 16);
    const uint green = text.midRef(3, 2).toUInt(nullptr, 16);
    const uint blue = text.midRef(5, 2).toUInt(nullptr, 16);
    // "#1A2B3C" gives 26, 43 and 60.
    return QColor(int(red), int(green), int(blue), 255);
}

QString MXTheme::fontName()
{
    return m_fontName;
}

int MXTheme::fontSize()
{
    return m_fontSize;
}
