/*
 * Fills a form template with the values of an XML data document and writes the result as a new
 * document. generate() drives it all: readData() turns the data into a map from tag name to text,
 * readRecords() fetches the form's field records, and drawField() looks up each field's value by
 * its DataRef and draws it through one shared OvlPageWriter. The first field that fails ends the
 * drawing; if its value was at fault, its DataRef is kept per thread for failedField(). The output
 * is written only when every earlier step has succeeded.
 */
#include "OvlGenerator.h"

#include "FieldRecord.h"
#include "OvlPageWriter.h"
#include "FieldTextPlacer.h"
#include "OvlValueText.h"
#include "TemplateRecords.h"
#include "ovl.h"
#include "zel.h"

#include <QDebug>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

namespace {

// A Base64 value holds at most this much once decoded.
const int maxValueBytes = 64 * 1024 * 1024;

// Sets *ok only for a strict decode that yields at least one byte, so callers must test it and not
// the returned array. White space is dropped first, because Base64 inside XML is often broken over
// lines.
QByteArray decodedValue(const QString &value, bool *ok)
{
    *ok = false;
    const QString text = value.simplified().remove(QLatin1Char(' '));
    // Tested on the text length, before memory is spent on decoding. Four characters carry three
    // bytes, and the extra 4 admits the last group that the integer division drops: 67108864 / 3 *
    // 4 is 89478484, so the limit is 89478488 characters.
    if (text.size() > maxValueBytes / 3 * 4 + 4)
        return QByteArray();
    // Text that is no Base64 is refused, never drawn as the bytes a
    // lenient decoder makes of it.
    for (const QChar c : text)
        if (c.unicode() > 127)
            return QByteArray();
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    *ok = decoded && !decoded.decoded.isEmpty();
    return decoded.decoded;
}

// The DataRef of the field whose value failed last, one per thread, so that runs on different
// threads do not overwrite each other's name.
QByteArray &failedDataRef()
{
    thread_local QByteArray name;
    return name;
}

} // namespace

// Blank data is accepted as a document without values: the map stays empty and the run goes on.
// False means that the data did not parse or has another root element.
bool OvlGenerator::readData(const QByteArray &data, QHash<QString, QString> *values)
{
    values->clear();
    if (data.trimmed().isEmpty())
        return true;
    QDomDocument doc;
    QString why;
    int line = 0;
    if (!doc.setContent(data, false, &why, &line)) {
        qWarning().noquote() << QStringLiteral("ovl: the data does not parse (line %1): %2").arg(line).arg(why);
        return false;
    }
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("OrvantaOfdDesigner")) {
        qWarning().noquote() << QStringLiteral("ovl: the data's root is %1").arg(root.tagName());
        return false;
    }
    for (QDomElement page = root.firstChildElement(QStringLiteral("Page")); !page.isNull();
         page = page.nextSiblingElement(QStringLiteral("Page"))) {
        // The first page with pageID 1 is the only one read; the break below ends the search
        // there, even if a later page has the same number.
        if (page.attribute(QStringLiteral("pageID")) != QLatin1String("1"))
            continue;
        // The first element of a name wins: an element A with text 5 followed by another A with
        // text 7 leaves 5 in the map.
        for (QDomElement e = page.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            if (!values->contains(e.tagName()))
                values->insert(e.tagName(), e.text());
        break;
    }
    return true;
}

// OVL_OK also covers a field with nothing to draw. OVL_ERROR_VALUE means the value itself is at
// fault, and its DataRef has then been recorded; OVL_ERROR_OUTPUT means that writing failed, and
// no name is recorded.
int OvlGenerator::drawField(OvlPageWriter &writer, const QDomElement &record, int pageCount,
                            const QHash<QString, QString> &values)
{
    const int type = FieldRecord::typeOf(record.tagName());
    // Seals, embedded documents and groups (whose members are fields of
    // their own) draw nothing; neither do hidden or fixed fields.
    if (type < 0 || type == 4 || type == 5 || type == 8)
        return OVL_OK;
    const FieldRecord::Base base = FieldRecord::readBase(record, pageCount);
    if (!base.visible || base.fixedNode)
        return OVL_OK;
    // A DataRef missing from the data gives an empty string here, so it is treated like an empty
    // value and the field stays blank.
    const QString value = values.value(base.dataRef);
    if (value.isEmpty())
        return OVL_OK;
    const QRectF content = FieldTextPlacer::contentOf(base);
    if (type == 3 || type == 6) {
        // Both types carry Base64. Only type 6 with the generator "common" encodes the decoded
        // bytes as a QR code; any other type 6 value is drawn as a ready picture, as type 3 is.
        const bool generated = type == 6 && record.attribute(QStringLiteral("Generator")) == QLatin1String("common");
        bool ok = false;
        const QByteArray bytes = decodedValue(value, &ok);
        if (!ok) {
            qWarning().noquote() << QStringLiteral("ovl: DataRef %1 holds no Base64 value").arg(base.dataRef);
            failedDataRef() = base.dataRef.toUtf8();
            return OVL_ERROR_VALUE;
        }
        bool refused = false;
        if (generated ? writer.qrCode(base.page, bytes, content, &refused)
                      : writer.picture(base.page, bytes, content,
                                       FieldRecord::indexOfName({QStringLiteral("Original"), QStringLiteral("Stretch"),
                                                                 QStringLiteral("Tile"), QStringLiteral("FitField")},
                                                                record.attribute(QStringLiteral("TileMode"),
                                                                                 QStringLiteral("Original"))),
                                       &refused))
            return OVL_OK;
        // The writer sets refused when the value is the cause. Any other failure is not the
        // field's, so it returns before a name is recorded.
        if (!refused)
            return OVL_ERROR_OUTPUT;
        qWarning().noquote() << QStringLiteral("ovl: the value of DataRef %1 cannot be drawn").arg(base.dataRef);
        failedDataRef() = base.dataRef.toUtf8();
        return OVL_ERROR_VALUE;
    }
    const FieldRecord::Text text = FieldRecord::readText(record);
    FieldTextStyle style = FieldTextPlacer::styleOf(record);
    QString label = value;
    QString font = text.fontName;
    // Types 1 and 2 are reformatted by the record's own settings, with "none" standing for a
    // missing attribute. Types not named in this chain show the value as it is.
    if (type == 1) {
        label = OvlValueText::number(value, FieldRecord::indexOfName(FieldRecord::roundModeNames(),
                                                                     record.attribute(QStringLiteral("RoundMode"), QStringLiteral("none"))),
                                     FieldRecord::indexOfName(FieldRecord::numberFormatNames(),
                                                              record.attribute(QStringLiteral("DisplayFormat"), QStringLiteral("none"))));
    } else if (type == 2) {
        label = OvlValueText::date(value, FieldRecord::indexOfName(FieldRecord::dateFormatNames(),
                                                                   record.attribute(QStringLiteral("DisplayFormat"), QStringLiteral("none"))));
    } else if (type == 7) {
        // The comparison is exact: "TRUE" or "1" leaves the box without a mark.
        if (value != QLatin1String("true"))
            return OVL_OK;
        label = QString(QChar(0x2714));
        font = QStringLiteral("@gou.ttf");
        // The mark is measured in a family that has it.
        style.family = QStringLiteral("DejaVu Sans");
        style.wordWrap = false;
    }
    // Only what can show in the field is laid out and written, as the
    // canvas paints it: a value of hundreds of kilobytes was laid out whole
    // (seconds a value), though the page shows a few of its lines.
    const QList<FieldTextLine> lines = FieldTextPlacer::place(label, content, style, base.boundary);
    // Black stands in both for a record without a colour and for one whose colour could not be
    // read.
    const QColor colour = text.hasColor && text.colorRead ? text.color : QColor(Qt::black);
    // A document without the embedded check mark takes an installed one.
    return writer.text(base.page, lines, font, style.family, style, colour, base.boundary) ? OVL_OK : OVL_ERROR_OUTPUT;
}

// Gives an empty string, not null, when no field has failed. The pointer leads into this thread's
// stored name, so it must be copied before the next generate() or forgetFailedField() on the same
// thread.
const char *OvlGenerator::failedField()
{
    return failedDataRef().constData();
}

void OvlGenerator::forgetFailedField()
{
    failedDataRef().clear();
}

TemplateRecords OvlGenerator::readRecords(void *form)
{
    return TemplateRecords::read(zel_get_fields_count(form), [form](int i) {
        // Starts as null so that a field for which no string is delivered becomes an empty record
        // instead of shifting the ones after it.
        char *text = nullptr;
        zel_get_field_string(form, i, &text);
        // A record whose bytes cannot be read keeps its place, unread.
        const QString record = text ? QString::fromUtf8(text) : QString();
        // fromUtf8() has made its own copy by now, so the engine's buffer can go.
        zel_free(text);
        return record;
    });
}

int OvlGenerator::generate(const QString &templatePath, const QByteArray &data, const QString &outputPath)
{
    // Cleared before the first return, so that a run failing on its data or template does not
    // report a field of an earlier run.
    failedDataRef().clear();
    QHash<QString, QString> values;
    if (!readData(data, &values))
        return OVL_ERROR_DATA;
    const QByteArray path = QFile::encodeName(templatePath);
    // The engine reads only a regular file, and never waits on one that
    // is none; such a file is named as the rest of the suite names it.
    const QFileInfo templateFile(templatePath);
    if (templateFile.exists() && !templateFile.isFile()) {
        qWarning().noquote() << QStringLiteral("ovl: %1: 不是普通文件").arg(templatePath);
        return OVL_ERROR_TEMPLATE;
    }
    if (!templateFile.isFile() || zel_is_designer_doc(path.constData()) != 0) {
        qWarning().noquote() << QStringLiteral("ovl: %1 is no template").arg(templatePath);
        return OVL_ERROR_TEMPLATE;
    }
    zel_library_init(1, 0);
    zel_document_s *doc = nullptr;
    if (zel_open_document(path.constData(), &doc, 0) != ZEL_OK || !doc) {
        qWarning().noquote() << QStringLiteral("ovl: %1 cannot be opened").arg(templatePath);
        return OVL_ERROR_TEMPLATE;
    }
    // The document is open from here on, so a failure sets the code instead of returning, and
    // control still reaches the closing calls at the end.
    int code = OVL_OK;
    void *form = zel_open_form_page(doc, 1);
    if (!form) {
        qWarning().noquote() << QStringLiteral("ovl: %1 has no form page").arg(templatePath);
        code = OVL_ERROR_TEMPLATE;
    }
    OvlPageWriter writer(doc);
    const int pageCount = zel_count_pages(doc);
    const TemplateRecords records = form ? readRecords(form) : TemplateRecords();
    if (records.isRefused()) {
        qWarning().noquote() << QStringLiteral("ovl: ") + records.reason(templatePath);
        code = OVL_ERROR_TEMPLATE;
    }
    // Stops at the first field that fails, which keeps that field's code and name. Null records
    // are passed over without an error.
    for (int i = 0; i < records.records.size() && code == OVL_OK; ++i) {
        const QDomDocument &record = records.records.at(i);
        if (!record.isNull())
            code = drawField(writer, record.documentElement(), pageCount, values);
    }
    zel_close_form_page(form);
    if (code == OVL_OK && !writer.finish())
        code = OVL_ERROR_OUTPUT;
    // Comes after the fields are drawn, since their records are read from the template, and before
    // the copy is written, so that the copy lacks the template's parts.
    if (code == OVL_OK && zel_document_drop_template(doc) != ZEL_OK) {
        qWarning().noquote() << QStringLiteral("ovl: the template's parts cannot be left out");
        code = OVL_ERROR_OUTPUT;
    }
    // After an earlier failure nothing is written, and ZEL_OK here keeps the branch below from
    // replacing that failure's code.
    const zel_result written = code == OVL_OK ? zel_document_write_copy(doc, QFile::encodeName(outputPath).constData())
                                              : ZEL_OK;
    if (written != ZEL_OK) {
        // The engine's reason: a FIFO or device there is "不是普通文件".
        char *why = zel_get_error_msg(doc, written);
        // The message may be null, hence the empty text. It is asked of the document, so this has
        // to happen before the document is closed.
        qWarning().noquote() << QStringLiteral("ovl: %1 cannot be written: %2")
                                    .arg(outputPath, QString::fromUtf8(why ? why : ""));
        zel_free(why);
        code = OVL_ERROR_OUTPUT;
    }
    zel_close_document(doc);
    return code;
}
