/*
 * Loads a C library at run time and forwards calls to it through function pointers, kept in
 * process-wide tables under the library's path. load() has to return Ready for the current path
 * before generate() can reach the library. setPath() changes which table entry all later calls
 * use.
 */
#include "OvlGeneratorLibrary.h"

#include "Log.h"
#include "MXGlobalManager.h"
#include "MXModuleManager.h"

#include <QDebug>
#include <QHash>
#include <QLibrary>

namespace {

// The resolved symbol is cast to this type without any check, so it must match the library's
// export exactly: template path, data, data length in bytes, output path.
typedef int (*GenerateFunction)(const char *, const char *, int, const char *);
typedef const char *(*FailedFieldFunction)();

QString &heldPath()
{
    static QString path;
    return path;
}

// Functions found, by library path: libraries stay loaded for the life of
// the process.
QHash<QString, GenerateFunction> &resolved()
{
    static QHash<QString, GenerateFunction> functions;
    return functions;
}

// The optional function that names a refused value, by library path.
QHash<QString, FailedFieldFunction> &namers()
{
    static QHash<QString, FailedFieldFunction> functions;
    return functions;
}

void logRefusal(const QString &path, const QString &why)
{
    const QString line = QStringLiteral("generator %1 not loaded: %2").arg(path, why);
    qWarning().noquote() << line;
    Log::instance()->warn(line);
}

} // namespace

QString OvlGeneratorLibrary::path()
{
    if (!heldPath().isEmpty())
        return heldPath();
    return MXGlobalManager::instance()->programPath() + QStringLiteral("/libovl.so");
}

void OvlGeneratorLibrary::setPath(const QString &path)
{
    heldPath() = path;
}

OvlGeneratorLibrary::Status OvlGeneratorLibrary::load()
{
    const QString file = path();
    // Only a successful load is entered in the table, so a path that failed before is tried afresh
    // on the next call.
    if (resolved().value(file))
        return Ready;
    const QString problem = MXModuleManager::libraryProblem(file);
    if (!problem.isEmpty()) {
        logRefusal(file, problem);
        return NotLoaded;
    }
    auto *library = new QLibrary(file); // never deleted: the code stays mapped
    if (!library->load()) {
        logRefusal(file, library->errorString());
        delete library;
        return NotLoaded;
    }
    auto function = reinterpret_cast<GenerateFunction>(library->resolve("ovl_generate_ofd"));
    if (!function) {
        logRefusal(file, QStringLiteral("no ovl_generate_ofd"));
        return NoFunction;
    }
    resolved().insert(file, function);
    // This symbol is optional: without it a null pointer is stored, the library still counts as
    // Ready, and failedDataRef() returns an empty string.
    namers().insert(file, reinterpret_cast<FailedFieldFunction>(library->resolve("ovl_failed_data_ref")));
    return Ready;
}

int OvlGeneratorLibrary::generate(const QString &templatePath, const QByteArray &data, const QString &outputPath)
{
    const GenerateFunction function = resolved().value(path());
    if (!function)
        return -1;
    // The temporary UTF-8 arrays live until the end of this statement, so their pointers hold for
    // the whole call. The length leaves out the terminating zero.
    return function(templatePath.toUtf8().constData(), data.constData(), data.size(), outputPath.toUtf8().constData());
}

QString OvlGeneratorLibrary::failedDataRef()
{
    const FailedFieldFunction function = namers().value(path());
    const char *name = function ? function() : nullptr;
    return name ? QString::fromUtf8(name) : QString();
}
