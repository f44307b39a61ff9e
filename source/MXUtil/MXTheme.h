#ifndef MXTHEME_H
#define MXTHEME_H

#include "MXUtil_global.h"

#include <QColor>
#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QObject>
#include <QStringList>

// One loaded theme: the values of its "theme.xml", read by dotted keys
// ("MXTitleBar.Height" is the text of element Height below MXTitleBar below
// the root "Theme"), and the paths of its style sheets and pictures.
//
// Integers are written for a 96 dots-per-inch display and scaled when read;
// colours are "#RRGGBB"; flags are "true" in any letter case.
class MXUTIL_EXPORT MXTheme : public QObject
{
    Q_OBJECT
public:
    explicit MXTheme(QObject *parent = nullptr);

    // Reads a "theme.xml"; false when the file cannot be read, is not
    // well-formed or its root element is not "Theme".
    bool load(QString path);
    void setThemePath(QString path);
    // Theme folder + "/" + name; the file need not exist.
    QString resource(QString name) const;
    // The picture of a document kind named by a file suffix ("ofd",
    // "PDF"): the one named as the suffix is written when the theme has
    // it, else the lower-case kind's, since "x.PDF" is a PDF.  Lists and
    // tabs take their pictures from here alike.
    QString kindPicture(const QString &suffix) const;

    // The element text under the dotted key; "" when there is none.
    QString find(QString key);
    // The decimal integer under the key, scaled for the display; 0 when
    // missing or not a number.
    int findInt(QString key);
    bool findBool(QString key);
    // "#RRGGBB", opaque; opaque black when the text is not of that form.
    QColor findColor(QString key);

    // The family that the suite's windows are drawn with; the toolkit draws
    // it with an installed Chinese font when the family itself is missing.
    QString fontName();
    // 9 pixels scaled for the display at the time the theme was built.
    int fontSize();

    // One step of the key walk: the element reached from `parent` by
    // keys[index], keys[index + 1], ...; an empty part takes the first child
    // element of any name.  Null when a step finds nothing.
    QDomElement findElement(QStringList &keys, int index, QDomElement &parent);

private:
    bool m_loaded = false;
    QDomDocument m_document;
    QDomElement m_root;
    QString m_fontName;
    int m_fontSize = 0;
    QString m_themePath;
    // Widgets read the same keys on every layout; the document never changes
    // after load, so every answer (also "none") is kept.
    QHash<QString, QString> m_found;
};

#endif // MXTHEME_H
