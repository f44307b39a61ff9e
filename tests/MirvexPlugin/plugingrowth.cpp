// plugin-growth: what a page's repeated calls leave in use, through the
// plug-in's NP_* entry points as a browser calls them.  For each call of
// the table, a fresh instance opens a two-page book, then the call is made
// again and again, each time with a new text of the longest a call may
// hand over (16 KiB), and the figures are printed: the growth of the
// resident memory and of the peak.
//
//   QT_QPA_PLATFORM=offscreen QT_FONT_DPI=96 build-rel/tests-bin/plugin-growth [METHOD [CALLS]]

#include "npbrowser.h"

#include "mirvextest.h"
#include "ofdbook.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when unknown.
qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon is part of the match, so a field whose name merely begins with `field` is not
    // taken for it.
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line "VmRSS:   51200 kB" loses its name and padding, is cut at the blank before the
        // unit and gives 51200.
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Writing 5 to clear_refs makes Linux set VmHWM back to the present resident size. When the file
// can't be opened nothing is reset, and the peak of an earlier row may hide growth in the next.
void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// The length goes along explicitly. Callers keep the bytes alive until the call is over, in a
// local or in a temporary of the same expression.
NPVariant text(const QByteArray &bytes)
{
    return npb_string(bytes.constData(), uint32_t(bytes.size()));
}

// True when the call answered true.
bool call(NPP npp, NPObject *object, const char *method, const QVector<NPVariant> &args)
{
    NPVariant result;
    // Drops what an earlier call left behind, so that it isn't taken for this one's.
    npb_clear_exceptions();
    if (!npb_invoke(npp, object, method, args.constData(), uint32_t(args.size()), &result))
        return false;
    // Read before the release below, after which `result` must not be used. An answer that is no
    // boolean counts as false, just as a failed invoke does.
    const bool yes = result.type == NPVariantType_Bool && result.value.boolValue;
    npb_table()->releasevariantvalue(&result);
    return yes;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString program = tmp.path() + "/program";
    const QString allowed = tmp.path() + "/allowed";
    QDir().mkpath(allowed);
    // Set before the plug-in is loaded, so that from its first lookup HOME leads into the
    // temporary folder.
    qputenv("HOME", QFile::encodeName(tmp.path()));
    if (npb_make_program_folder(QFile::encodeName(program).constData(), MIRVEX_BIN_DIR, nullptr,
            "http://127.0.0.1:8000", QFile::encodeName(allowed).constData())
        != 0)
        return 1;
    NpbPlugin plugin;
    if (npb_load(&plugin, QFile::encodeName(program).constData()) != 0)
        return 1;
    npb_window_object();
    npb_element_object();
    npb_set_host_answers(1, NPNVGtk2);
    const QString book = allowed + "/book.ofd";
    if (!MirvexTest::writeFile(book, MirvexTest::makeOfdBook(2)))
        return 1;

    struct Row
    {
        const char *method;
        int calls;
    };
    // A picture of some 190 KiB that does not compress, for the calls that
    // place one.
    const QString picture = allowed + "/noise.png";
    {
        QImage noise(256, 256, QImage::Format_RGB32);
        // A fixed seed gives the same picture in each run. The product wraps at 32 bits: the first
        // pixel is 7 * 1664525 + 1013904223 = 0x3d20bdba, stored as 0xff20bdba. At three colour
        // bytes a pixel that is 192 KiB of noise.
        quint32 seed = 7;
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                noise.setPixel(x, y, seed | 0xff000000u);
            }
        if (!noise.save(picture, "PNG"))
            return 1;
    }
    const Row rows[] = {{"setMetaData", 20000}, {"addTrackInfo", 20000}, {"addTextAnnot", 487},
        {"SetDisplaySignName", 20000}, {"addBarCode", 2000}, {"InsertImageExt", 2000}, {"WateMark", 2000}};
    std::printf("plugin-growth: calls of 16 KiB texts, or of a 190 KiB picture, on a two-page book\n");
    std::printf("  %-20s %7s %10s %10s %8s\n", "call", "calls", "RSS +MiB", "peak +MiB", "s");
    // plugin-growth METHOD [CALLS]: that call alone.
    const QStringList args = app.arguments();
    // `row` is a copy, so a count from the command line leaves the table alone. A METHOD that is
    // not in the table runs nothing and still ends with 0.
    for (Row row : rows) {
        if (args.size() > 1 && args.at(1) != QLatin1String(row.method))
            continue;
        if (args.size() > 2)
            row.calls = args.at(2).toInt();
        NPP_t npp {};
        if (plugin.funcs.newp(const_cast<char *>("application/mirvex"), &npp, NP_EMBED, 0, nullptr, nullptr,
                nullptr)
            != NPERR_NO_ERROR)
            return 1;
        NPObject *object = nullptr;
        plugin.funcs.getvalue(&npp, NPPVpluginScriptableNPObject, &object);
        if (!object || !call(&npp, object, "openFile", {text(book.toUtf8()), npb_bool(true)}))
            return 1;
        // Work the opening has queued runs now, before the first reading, and is not charged to
        // the calls.
        QCoreApplication::processEvents();
        const qint64 before = statusKiB("VmRSS");
        resetPeak();
        // Read after the reset; otherwise the peak of loading and opening would be the starting
        // point.
        const qint64 peakBefore = statusKiB("VmHWM");
        QElapsedTimer clock;
        clock.start();
        for (int n = 0; n < row.calls; ++n) {
            // The number makes each text differ: for n = 12345 the prefix "12345-" takes 6 bytes
            // and 16378 fillers bring it to 16384.
            const QByteArray unique = QByteArray::number(n) + "-";
            const QByteArray bulk = unique + QByteArray(int(16384 - unique.size()), 'm');
            // Answers are ignored, so refused calls count and are timed too. Track info takes
            // 16000 bytes of the text, leaving room for the XML around it within 16 KiB.
            if (!qstrcmp(row.method, "setMetaData"))
                call(&npp, object, row.method, {text(bulk), text("v")});
            else if (!qstrcmp(row.method, "addTrackInfo"))
                call(&npp, object, row.method,
                    {text("<p><parameter name=\"text\" value=\"" + bulk.left(16000) + "\"/></p>")});
            else if (!qstrcmp(row.method, "addTextAnnot"))
                call(&npp, object, row.method,
                    {npb_int(1), text(bulk), text("宋体"), text("12"), npb_int(20), npb_int(20), text("red")});
            else if (!qstrcmp(row.method, "addBarCode"))
                call(&npp, object, row.method,
                    {text(picture.toUtf8()), npb_int(1), npb_int(n % 100), npb_int(20), npb_int(40), npb_int(40),
                        npb_int(255)});
            else if (!qstrcmp(row.method, "InsertImageExt"))
                call(&npp, object, row.method,
                    {npb_int(1), npb_int(n % 100), npb_int(20), npb_int(40), npb_int(40), text(picture.toUtf8()),
                        npb_bool(false), npb_double(1.0), npb_int(0)});
            else if (!qstrcmp(row.method, "WateMark"))
                call(&npp, object, row.method,
                    {npb_int(1), npb_int(2), text(bulk.left(2000)), npb_int(1), npb_int(12), npb_int(0),
                        npb_bool(false), npb_int(n % 100), npb_int(20)});
            else
                call(&npp, object, row.method, {text(bulk)});
        }
        const double seconds = clock.elapsed() / 1000.0;
        // Taken while the instance and its document still live, so the figure includes all they
        // hold.
        const qint64 after = statusKiB("VmRSS");
        const qint64 peak = statusKiB("VmHWM");
        // KiB become MiB: 51200 more prints 50.0. If the status can't be read, both readings are
        // -1 and the growth prints as 0.0.
        std::printf("  %-20s %7d %10.1f %10.1f %8.2f\n", row.method, row.calls,
            (after - before) / 1024.0, (peak - peakBefore) / 1024.0, seconds);
        // A finished row is out even if a later one brings the process down.
        std::fflush(stdout);
        // The reference obtained through getvalue is given back before its instance is destroyed.
        npb_table()->releaseobject(object);
        plugin.funcs.destroy(&npp, nullptr);
    }
    // By now each row has destroyed its instance; the browser's own objects go last, after the
    // plug-in that was using them.
    npb_unload(&plugin);
    npb_release_browser_objects();
    return 0;
}
