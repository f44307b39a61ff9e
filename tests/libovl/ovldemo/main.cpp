// ovldemo SOURCE OUTDIR [--values] (built with the tests, not shipped):
// makes a template of SOURCE (an OFD or PDF file) with one field of each
// kind, saves it with the fields' appearance (OUTDIR/template.ofd), and
// fills it through the generator (OUTDIR/filled.ofd), for looking at both.
// With --values the fields carry the same values in their records, so that
// the designer's preview table starts filled with them.
#include "ovltest.h"

#include "MXDocFormManager.h"
#include "MXDocManager.h"
#include "MXDocument.h"
#include "TemplateAppearance.h"

#include <QApplication>
#include <QDateTime>
#include <QTextStream>

using namespace OvlTest;

// The template is built in two passes over one file: the engine converts SOURCE and stores the
// field records, then MXDocManager reopens the result to write the fields' appearance. Each pass
// closes the document before the next step opens the file by path. The generator comes last and
// reads the saved template together with a data document whose element names match the records'
// DataRefs.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextStream err(stderr);
    // A fourth argument other than --values leaves this false, so the check below prints the usage
    // text.
    const bool withValues = argc == 4 && QByteArray(argv[3]) == "--values";
    if (argc != 3 && !withValues) {
        err << "usage: ovldemo SOURCE OUTDIR [--values]\n";
        return 1;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);
    const QString templ = out + "/template.ofd";
    if (zel_conver_to_ofd(argv[1], QFile::encodeName(templ).constData()) != ZEL_OK) {
        err << "cannot convert " << argv[1] << "\n";
        return 1;
    }
    QImage red(60, 40, QImage::Format_RGB32);
    red.fill(QColor(220, 40, 40));
    // The generator takes a QR code's value as Base64, here of the UTF-8 bytes, so the Chinese
    // characters survive as plain ASCII.
    const QString qrValue = QString::fromLatin1(QStringLiteral("Mirvex测试").toUtf8().toBase64());
    auto valued = [withValues](const QString &attributes, const QString &value) {
        // Escaping turns a quote in the value into an entity, so it cannot end the attribute
        // early.
        return withValues ? attributes + QStringLiteral(" Value=\"%1\"").arg(value.toHtmlEscaped()) : attributes;
    };
    const QStringList records{
        record("TextBox", 1, "name", QRectF(30, 20, 50, 8),
               valued("FontName=\"Noto Sans CJK SC\" VerticalAlign=\"Middle\"", "张三")),
        record("NumberBox", 2, "amount", QRectF(30, 30, 90, 8),
               valued("DisplayFormat=\"ChineseCurrency\" VerticalAlign=\"Middle\"", "1234.5")),
        record("DateBox", 3, "day", QRectF(30, 40, 70, 8),
               valued("DisplayFormat=\"ChineseLower\" VerticalAlign=\"Middle\"",
                      QDateTime(QDate(2021, 12, 31), QTime(0, 0)).toString(Qt::TextDate))),
        record("CheckBox", 4, "agreed", QRectF(130, 20, 8, 8),
               valued("HorizontalAlign=\"Center\" VerticalAlign=\"Middle\"", "true")),
        record("ImageBox", 5, "photo", QRectF(130, 32, 30, 20), valued("TileMode=\"FitField\"", base64Png(red))),
        record("BarcodeBox", 6, "code", QRectF(170, 20, 30, 30),
               valued("Generator=\"common\" Text=\"Mirvex测试\"", qrValue)),
        record("SealBox", 7, "seal", QRectF(100, 45, 25, 25))};
    {
        zel_document_s *doc = nullptr;
        zel_open_document(QFile::encodeName(templ).constData(), &doc, 0);
        void *form = zel_open_form_page(doc, 1);
        for (const QString &r : records)
            zel_save_string2field(form, nullptr, r.toUtf8().constData());
        zel_close_form_page(form);
        zel_save_document(doc);
        zel_close_document(doc);
    }
    MXDocument *doc = MXDocManager::instance()->open(templ);
    // The order matters: the form must be loaded before its appearance is written, and save runs
    // only when both succeeded, putting the result back into template.ofd.
    if (!doc || !doc->getFormManager()->loadTemplate(1) ||
        !TemplateAppearance::write(doc->getFormManager(), doc->getPageCount()) || !doc->save()) {
        err << "cannot write the appearance\n";
        return 1;
    }
    MXDocManager::instance()->close(templ);
    // The seal field has no entry here, so the data gives it no value. The day is in ISO form,
    // unlike the Qt text form in the record.
    const QByteArray values = data({{"name", "张三"},
                                    {"amount", "1234.5"},
                                    {"day", "2021-12-31"},
                                    {"agreed", "true"},
                                    {"photo", base64Png(red)},
                                    {"code", qrValue}});
    const int rc = generate(templ, values, out + "/filled.ofd");
    err << "generator: " << rc << "\n";
    // The generator's code becomes the exit status, 0 meaning that filled.ofd was made; a 1 can
    // also come from the earlier failures.
    return rc;
}
