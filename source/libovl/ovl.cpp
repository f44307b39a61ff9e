// The library's C entry: checks the arguments and runs the generator.
#include "ovl.h"

#include "OvlGenerator.h"

#include <QDebug>
#include <QGuiApplication>
#include <QTextCodec>

#include <cstring>

namespace {

// A text that ends inside a multi-byte character counts as invalid too; the codec reports it as
// remaining, not as invalid.
bool isUtf8(const char *text, size_t length)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(text, int(length), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

// Text measurement needs a GUI application: a program without any gets an
// offscreen one, kept for the life of the process.
bool ensureApplication()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return true;
    if (QCoreApplication::instance()) {
        qWarning("ovl: the program's application has no GUI; nothing is generated");
        return false;
    }
    // Static because QGuiApplication keeps using argc and argv for as long as it lives. The
    // closing null is not counted.
    static int argc = 3;
    static char name[] = "ovl", option[] = "-platform", platform[] = "offscreen";
    static char *argv[] = {name, option, platform, nullptr};
    static QGuiApplication *app = new QGuiApplication(argc, argv);
    return app != nullptr;
}

} // namespace

extern "C" const char *ovl_failed_data_ref(void)
{
    return OvlGenerator::failedField();
}

extern "C" int ovl_generate_ofd(const char *templatePath, const char *dataXml, int dataXmlLength, const char *outputPath)
{
    // Comes before the argument checks, so a refused call also leaves no field name from an
    // earlier run.
    OvlGenerator::forgetFailedField();
    if (!templatePath || !dataXml || !outputPath || !*templatePath || !*outputPath)
        return OVL_ERROR_ARGUMENT;
    // Looking one byte past the length means that the first NUL must sit exactly there: a NUL
    // inside the data or a missing one at its end is refused. Length 0 with an empty text passes.
    if (dataXmlLength < 0 || dataXmlLength > OVL_MAX_DATA_BYTES ||
        strnlen(dataXml, size_t(dataXmlLength) + 1) != size_t(dataXmlLength))
        return OVL_ERROR_ARGUMENT;
    // Checked up front because fromUtf8() would silently replace malformed bytes.
    if (!isUtf8(templatePath, strlen(templatePath)) || !isUtf8(outputPath, strlen(outputPath)) ||
        !isUtf8(dataXml, size_t(dataXmlLength)))
        return OVL_ERROR_ARGUMENT;
    if (!ensureApplication())
        return OVL_ERROR_OUTPUT;
    return OvlGenerator::generate(QString::fromUtf8(templatePath), QByteArray(dataXml, dataXmlLength),
                                  QString::fromUtf8(outputPath));
}
