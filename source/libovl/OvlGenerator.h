// One run of the OFD generator: the template's fields read from its form
// store with the designer's record reader, each field's value taken from
// the data document by its DataRef, drawn into one new layer per page of
// the open template, and the result written to a new file without the
// template's own parts (its mark, form store and appearance layers).
#ifndef OVLGENERATOR_H
#define OVLGENERATOR_H

#include <QByteArray>
#include <QHash>
#include <QString>

#include "TemplateRecords.h"

class QDomElement;
class OvlPageWriter;

class OvlGenerator
{
public:
    // The ovl_generate_ofd codes.
    static int generate(const QString &templatePath, const QByteArray &data, const QString &outputPath);
    // The DataRef whose value the last run on this thread could not draw
    // (UTF-8), empty after any other result.
    static const char *failedField();
    static void forgetFailedField();

    // The values of a data document by DataRef (the first of each name
    // under Page pageID "1"); false when it does not parse or its root is
    // not "OrvantaOfdDesigner".  Empty data holds no values.
    static bool readData(const QByteArray &data, QHash<QString, QString> *values);

private:
    // The records of an open form page, bounded as the designer reads them.
    static TemplateRecords readRecords(void *form);
    // Draws one field record; an ovl code.
    static int drawField(OvlPageWriter &writer, const QDomElement &record, int pageCount,
                         const QHash<QString, QString> &values);
};

#endif // OVLGENERATOR_H
