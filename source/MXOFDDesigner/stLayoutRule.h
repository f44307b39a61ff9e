// One text layout rule of a text field: texts shorter than WrapLength
// characters are laid out with FontSize points (text with two decimals),
// CnLength characters ("金" wide) per line and WrapLineSpace millimetres
// (text) between lines.  Min is kept with the rule.
#ifndef STLAYOUTRULE_H
#define STLAYOUTRULE_H

#include <QList>
#include <QString>

struct stLayoutRule
{
    QString FontSize;
    QString WrapLineSpace;
    int CnLength = 0;
    int Min = 0;
    int WrapLength = 0;

    bool operator==(const stLayoutRule &o) const
    {
        return FontSize == o.FontSize && WrapLineSpace == o.WrapLineSpace && CnLength == o.CnLength &&
               Min == o.Min && WrapLength == o.WrapLength;
    }
};

#endif // STLAYOUTRULE_H
