// Prints what the template designer costs on a template of 500 text fields
// (a generated 10-page OFD book made into a template, 50 fields a page):
// loading to the first painted page, the GUI time of each mouse-move step
// while one field is dragged (p50 and max of 200 steps), saving the
// template with one field moved, and the peak resident memory; then
// loading and painting a template of 32 fields whose values are 500 KB of
// text each.
//
//   QT_QPA_PLATFORM=offscreen QT_FONT_DPI=96 build-rel/bench-bin/designer [FOLDER]
//
// FOLDER, when given, receives a copy of the template of large values.

#include "benchstats.h"
#include "designerbench.h"
#include "mirvextest.h"
#include "ofdbook.h"

#include "FieldItem.h"
#include "MXDocFormManager.h"
#include "MXDocManager.h"
#include "MXDocument.h"
#include "MXThemeManager.h"
#include "MXUtil.h"
#include "TemplateDesignChildFrame.h"
#include "TemplateDesignScene.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {

constexpr int kPages = 10;
constexpr int kFieldsPerPage = 50;

QString textRecord(int id, int page, int slot)
{
    const double x = 10 + (slot % 5) * 38;
    const double y = 10 + (slot / 5) * 27;
    return QStringLiteral("<TextBox ID=\"%1\" DataRef=\"DataRef_%1\" Boundary=\"%2 %3 30.0000 8.0000\" Page=\"%4\" "
                          "Value=\"字段%1\" FontName=\"宋体\" FontSize=\"12.00\"/>")
        .arg(id)
        .arg(x, 0, 'f', 4)
        .arg(y, 0, 'f', 4)
        .arg(page);
}

// A field of 20 x 5 mm on page 1 whose shown value is `chars` characters
// of text: the largest values a template holds (32 of 500 KB stay under
// the bound on what its records hold).
QString largeRecord(int id, int chars)
{
    return QStringLiteral("<TextBox ID=\"%1\" DataRef=\"DataRef_%1\" Boundary=\"%2 %3 20.0000 5.0000\" Page=\"1\" "
                          "Value=\"%4\" FontName=\"宋体\" FontSize=\"12.00\"/>")
        .arg(id)
        .arg(10 + (id % 8) * 24)
        .arg(10 + (id / 8) * 7)
        .arg(QString(chars, QLatin1Char('w')));
}

// A template of `pages` pages holding `records`, or empty.
QString makeTemplate(const QString &dir, const QString &name, int pages, const QStringList &records)
{
    const QString source = dir + QStringLiteral("/book.ofd");
    const QString target = dir + QLatin1Char('/') + name;
    if (!MirvexTest::writeFile(source, MirvexTest::makeOfdBook(pages)) || !MXDocManager::converToOFD(source, target))
        return QString();
    MXDocument doc;
    if (!doc.open(target) || !doc.getFormManager() || !doc.getFormManager()->loadTemplate(1))
        return QString();
    for (const QString &record : records)
        doc.getFormManager()->addField(record);
    const bool saved = doc.save();
    doc.close();
    return saved ? target : QString();
}

// The template with its 500 records, or empty.
QString makeTemplate(const QString &dir)
{
    QStringList records;
    int id = 1;
    for (int page = 1; page <= kPages; ++page) {
        for (int slot = 0; slot < kFieldsPerPage; ++slot)
            records << textRecord(id++, page, slot);
    }
    return makeTemplate(dir, QStringLiteral("template.ofd"), kPages, records);
}

double msSince(QElapsedTimer &timer)
{
    const double ms = timer.nsecsElapsed() / 1e6;
    timer.restart();
    return ms;
}

QPoint viewPos(TemplateDesignScene *canvas, QPointF pagePx, int page)
{
    const QPointF p = canvas->physicalPagePosToviewPagePos(page, pagePx);
    const QRect area = canvas->getPageArea(page);
    return QPoint(qRound(p.x()) + area.left() - canvas->horizontalScrollBar()->value(),
                  qRound(p.y()) + area.top() - canvas->verticalScrollBar()->value());
}

void sendMouse(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    MXUtil_Initialize();
    MXThemeManager::instance()->setTheme(QStringLiteral("default"));
    QTemporaryDir dir;
    const QString path = makeTemplate(dir.path());
    if (path.isEmpty()) {
        std::printf("designer: the template cannot be made\n");
        return 1;
    }

    double load = 0;
    TemplateDesignChildFrame *window = openDesigner(path, &load);
    if (!window) {
        std::printf("designer: %s does not open\n", qPrintable(path));
        return 1;
    }
    TemplateDesignScene *canvas = window->canvas();
    QElapsedTimer timer;
    timer.start();

    // A drag of the first field, 200 steps of 2 pixels.
    FieldItem *field = canvas->allFields().value(0);
    QPoint at = viewPos(canvas, field->property(QStringLiteral("Boundary")).toRectF().center(), 1);
    sendMouse(canvas->viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton);
    std::vector<double> steps;
    for (int i = 0; i < 200; ++i) {
        at += QPoint(2, 1);
        timer.restart();
        sendMouse(canvas->viewport(), QEvent::MouseMove, at, Qt::LeftButton);
        canvas->viewport()->repaint();
        steps.push_back(msSince(timer));
    }
    sendMouse(canvas->viewport(), QEvent::MouseButtonRelease, at, Qt::NoButton);

    timer.restart();
    const bool saved = window->save();
    const double save = msSince(timer);

    std::printf("designer: %d fields on %d pages\n", int(canvas->allFields().size()), kPages);
    std::printf("  load to first paint   %8.1f ms\n", load);
    std::printf("  drag step p50         %8.2f ms\n", percentile(steps, 0.5));
    std::printf("  drag step max         %8.2f ms\n", *std::max_element(steps.begin(), steps.end()));
    std::printf("  save (%s)             %8.1f ms\n", saved ? "ok" : "FAILED", save);
    std::printf("  resident memory       %8ld KiB (peak %ld KiB)\n", residentKiB(), peakKiB());
    delete window;

    // The largest values a template holds: 32 fields of 500 KB of text
    // each, of which a field shows a few lines.
    QStringList large;
    for (int id = 1; id <= 32; ++id)
        large << largeRecord(id, 500 * 1024);
    const QString largePath = makeTemplate(dir.path(), QStringLiteral("large.ofd"), 1, large);
    // designer FOLDER keeps a copy of that template there, to look at.
    if (argc > 1 && !largePath.isEmpty())
        QFile::copy(largePath, QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("large.ofd")));
    double largeLoad = 0;
    TemplateDesignChildFrame *largeWindow = largePath.isEmpty() ? nullptr : openDesigner(largePath, &largeLoad);
    if (!largeWindow) {
        std::printf("designer: the template of large values does not open\n");
        return 1;
    }
    timer.restart();
    largeWindow->canvas()->viewport()->repaint();
    const double largePaint = msSince(timer);
    std::printf("designer: %d fields of 500 KB of text\n", int(largeWindow->canvas()->allFields().size()));
    std::printf("  load to first paint   %8.1f ms\n", largeLoad);
    std::printf("  paint again           %8.1f ms\n", largePaint);
    delete largeWindow;
    return saved ? 0 : 1;
}
