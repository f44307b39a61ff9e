// Prints how long the template designer window takes to open a template of
// N text fields, from loadFile to the first painted page, for N from
// 1,000 to the most a template may hold, and for 10,000 and 60,000 fields,
// which it refuses; with the time each field added since the row before
// costs (the first row against a template of 100 fields), which stays flat
// when loading grows linearly (a refused template reads none).  One open
// first, not printed, takes what only the first window pays out of the
// figures.  Then templates of
// records of 500 KB of text each, up to the text a template may hold and
// past it (refused after reading no more than that); last a deflated
// template of 1,000 such records (under a megabyte on disk), with the
// process's peak memory while it opens.
//
//   QT_QPA_PLATFORM=offscreen QT_FONT_DPI=96 build-rel/bench-bin/template-load [thousand]
//
// "thousand" runs the last alone, so that its peak is its own.

#include "designerbench.h"
#include "hostiletemplate.h"

#include "MXThemeManager.h"
#include "MXUtil.h"
#include "TemplateDesignChildFrame.h"
#include "TemplateDesignScene.h"
#include "TemplateRecords.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// Writes `content` as the template `path`, then the milliseconds to open
// it and paint its first page (-1, said, when it cannot be written or does
// not open); the fields read.
double writeOpenAndPaint(const QString &path, const QList<QByteArray> &content, int *fields, bool *refused,
    bool deflated = false)
{
    if (!HostileTemplate::write(path, content, deflated)) {
        std::printf("template-load: %s cannot be written\n", qPrintable(path));
        return -1;
    }
    double ms = -1;
    TemplateDesignChildFrame *window = openDesigner(path, &ms);
    if (!window) {
        std::printf("template-load: %s does not open\n", qPrintable(path));
        return -1;
    }
    *fields = window->canvas()->allFields().size();
    *refused = window->canvas()->isTemplateRefused();
    delete window;
    return ms;
}

// The peak resident memory in KiB, or -1; reset first to what is resident
// now when `reset`.
qint64 peakKiB(bool reset)
{
    if (reset) {
        QFile refs(QStringLiteral("/proc/self/clear_refs"));
        if (!refs.open(QIODevice::WriteOnly) || refs.write("5") != 1)
            return -1;
    }
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    MXUtil_Initialize();
    // The message of a refused template is closed as soon as it shows.
    QTimer closeMessages;
    QObject::connect(&closeMessages, &QTimer::timeout, []() {
        if (QWidget *box = QApplication::activeModalWidget())
            box->close();
    });
    closeMessages.start(20);
    MXThemeManager::instance()->setTheme(QStringLiteral("default"));
    QTemporaryDir dir;
    const bool thousandOnly = argc > 1 && qstrcmp(argv[1], "thousand") == 0;
    if (!thousandOnly) {
    std::printf("template-load: designer window, text fields on 2 pages (limit %d)\n", TemplateRecords::maxFields);
    std::printf("  %8s %10s %14s %s\n", "fields", "load ms", "us/added field", "");
    // The first open, then the yardstick of the first row.
    double lastMs = 0;
    int lastFields = 0;
    for (int warm = 0; warm < 2; ++warm) {
        bool refused = false;
        lastMs = writeOpenAndPaint(dir.filePath(QStringLiteral("w%1.ofd").arg(warm)), HostileTemplate::textBoxes(100),
                                   &lastFields, &refused);
        if (lastMs < 0 || refused)
            return 1;
    }
    std::printf("  %8d %10.1f %14s %d fields read\n", lastFields, lastMs, "-", lastFields);
    for (int count : {1000, 2500, TemplateRecords::maxFields, 10000, 60000}) {
        int fields = 0;
        bool refused = false;
        const double ms = writeOpenAndPaint(dir.filePath(QStringLiteral("t%1.ofd").arg(count)),
                                            HostileTemplate::textBoxes(count), &fields, &refused);
        if (ms < 0)
            return 1;
        // A refused template reads none of its fields: no rate per field.
        if (refused) {
            std::printf("  %8d %10.1f %14s refused\n", count, ms, "-");
            continue;
        }
        std::printf("  %8d %10.1f %14.1f %d fields read\n", count, ms,
                    fields > lastFields ? (ms - lastMs) * 1000.0 / (fields - lastFields) : 0.0, fields);
        lastMs = ms;
        lastFields = fields;
    }
    std::printf("template-load: records of 500 KB of text (limit %lld characters)\n",
                static_cast<long long>(TemplateRecords::maxRecordText));
    std::printf("  %8s %10s %s\n", "records", "load ms", "");
    for (int count : {8, 32, 100}) {
        int fields = 0;
        bool refused = false;
        const double ms = writeOpenAndPaint(dir.filePath(QStringLiteral("bulky%1.ofd").arg(count)),
                                            HostileTemplate::bulkyTextBoxes(count, 500 * 1024), &fields, &refused);
        if (ms < 0)
            return 1;
        std::printf("  %8d %10.1f %s\n", count, ms,
                    refused ? "refused" : qPrintable(QStringLiteral("%1 fields read").arg(fields)));
    }
    }
    {
        const QByteArray record = HostileTemplate::bulkyTextBox(1, 500 * 1024);
        QList<QByteArray> records;
        for (int i = 0; i < 1000; ++i)
            records << record;
        const QString path = dir.filePath(QStringLiteral("thousand.ofd"));
        if (!HostileTemplate::write(path, records, true))
            return 1;
        int fields = 0;
        bool refused = false;
        const qint64 before = peakKiB(true);
        const double ms = writeOpenAndPaint(path, records, &fields, &refused, true);
        const qint64 peak = peakKiB(false);
        if (ms < 0)
            return 1;
        std::printf("  %8d %10.1f %s, deflated file of %lld KB, peak memory +%lld MiB\n", 1000, ms,
                    refused ? "refused" : qPrintable(QStringLiteral("%1 fields read").arg(fields)),
                    static_cast<long long>(QFileInfo(path).size() / 1000),
                    static_cast<long long>(before < 0 || peak < 0 ? -1 : (peak - before) / 1024));
    }
    return 0;
}
