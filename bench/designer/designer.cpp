// Prints what the template designer costs on a template of 500 text fields
// (a generated 10-page OFD book made into a template, 50 fields a page):
// loading to the first painted page, the GUI time of each mouse-move step
// while one field is dragged (p50 and max of 200 steps), saving the
// template with one field moved, and the peak resident memory; then
// loading and painting a template of 32 fields whose values are 500 KB of
// text each, and the preview of that template: the processor time until
// the preview dialog is painted, of the editor F2 opens on a value and of
// 10 s with that editor open, of each key typed into a line holding 512 KB
// pasted (and of 10 s with it open), of its 预览 (the generator library
// called from the dialog) and of ovlgen on the data the dialog exports.
//
//   QT_QPA_PLATFORM=offscreen QT_FONT_DPI=96 build-rel/bench-bin/designer [FOLDER]
//
// FOLDER, when given, receives a copy of the template of large values
// (large.ofd) and of its data (large.xml).

#include "benchstats.h"
#include "designerbench.h"
#include "mirvextest.h"
#include "ofdbook.h"

#include "FieldDataListModel.h"
#include "FieldItem.h"
#include "MXDocFormManager.h"
#include "MXDocManager.h"
#include "MXDocument.h"
#include "MXThemeManager.h"
#include "MXUtil.h"
#include "OvlGeneratorLibrary.h"
#include "PreviewData.h"
#include "PreviewSourceSelectDialog.h"
#include "TemplateDesignChildFrame.h"
#include "TemplateDesignScene.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QDomDocument>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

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

// `chars` characters of words, as a long text value holds them.
QString words(int chars)
{
    const QString phrase = QStringLiteral("Mammoth WD Room 12 ");
    return phrase.repeated(chars / phrase.size() + 1).left(chars);
}

// A field of 20 x 5 mm on page 1 whose shown value is `chars` characters
// of words: the largest values a template holds (32 of 500 KB stay under
// the bound on what its records hold).
QString largeRecord(int id, int chars)
{
    return QStringLiteral("<TextBox ID=\"%1\" DataRef=\"DataRef_%1\" Boundary=\"%2 %3 20.0000 5.0000\" Page=\"1\" "
                          "Value=\"%4\" FontName=\"宋体\" FontSize=\"12.00\"/>")
        .arg(id)
        .arg(10 + (id % 8) * 24)
        .arg(10 + (id / 8) * 7)
        .arg(words(chars));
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

// Processor time of this process, all its threads, in milliseconds.
double processorMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Processor time of the children waited for, in milliseconds.
double childrenMs()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// ovlgen TEMPLATE DATA OUT: its processor time in milliseconds (-1 when it
// fails), its wall time in *ms and the size of the file it wrote in *bytes.
double runTool(const QString &templatePath, const QString &data, const QString &out, double *ms, qint64 *bytes)
{
    const double cpu = childrenMs();
    QElapsedTimer timer;
    timer.start();
    QProcess tool;
    tool.start(QStringLiteral(MIRVEX_BIN_DIR "/ovlgen"), {templatePath, data, out});
    const bool ran = tool.waitForFinished(-1) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    *ms = msSince(timer);
    *bytes = QFileInfo(out).size();
    if (!ran) {
        std::printf("designer: ovlgen failed: %s\n", tool.readAllStandardError().constData());
        return -1;
    }
    return childrenMs() - cpu;
}

// Prints the processor time of 10 s with a cell's editor open and nothing
// happening (a line painting all it holds at each blink of its cursor),
// then closes the editor.
void closeAfterIdling(QWidget *editor)
{
    const double before = processorMs();
    QEventLoop idle;
    QTimer::singleShot(10000, &idle, &QEventLoop::quit);
    idle.exec();
    std::printf("  10 s with it open     %8.1f ms\n", processorMs() - before);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(editor, &escape);
}

// A value of 512 KB pasted into an emptied line stays there whole and
// editable: the wall and processor time of each of 20 keys typed at its
// end (each lays out the whole line), and 10 s of the line left open.
bool benchTypingIntoLongValue(QTableView *table, const QModelIndex &cell)
{
    table->setFocus();
    table->setCurrentIndex(cell);
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QApplication::sendEvent(table, &f2);
    QWidget *editor = table->indexWidget(cell);
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line) {
        std::printf("designer: F2 opens no line\n");
        return false;
    }
    QKeyEvent erase(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(line, &erase);
    QApplication::clipboard()->setText(QString(512 * 1024, QLatin1Char('w')));
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(line, &paste);
    line->repaint();
    if (line->text().size() != 512 * 1024) {
        std::printf("designer: the line holds %d characters after the paste\n", int(line->text().size()));
        return false;
    }
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int i = 0; i < 20; ++i) {
        const double before = processorMs();
        QElapsedTimer timer;
        timer.start();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(line, &key);
        line->repaint();
        wall.push_back(msSince(timer));
        cpu.push_back(processorMs() - before);
    }
    std::printf("  key into a 512 KB line  p50 %6.1f ms  max %6.1f ms  (processor p50 %6.1f ms)\n",
                percentile(wall, 0.5), percentile(wall, 1.0), percentile(cpu, 0.5));
    closeAfterIdling(line);
    return true;
}

// The preview of the template open in `window`, as the designer's 预览 runs
// it: the dialog until its table is painted, then its 预览 button with the
// program's generator; then ovlgen on the same data and on one value of a
// single word, the data and filled files written to `folder`.  False when a
// step fails.
bool benchPreview(TemplateDesignChildFrame *window, const QString &templatePath, const QString &folder)
{
    double cpu = processorMs();
    QElapsedTimer timer;
    timer.start();
    PreviewSourceSelectDialog dialog(nullptr, templatePath, window->canvas()->topLevelFields());
    dialog.show();
    QApplication::processEvents();
    auto *table = dialog.findChild<QTableView *>(QStringLiteral("fieldDataList"));
    table->viewport()->repaint();
    const double shownCpu = processorMs() - cpu;
    const double shownMs = msSince(timer);
    std::printf("preview of that template (%lld KB); processor time, wall time\n",
                QFileInfo(templatePath).size() / 1000);
    std::printf("  dialog painted        %8.1f ms  %8.1f ms\n", shownCpu, shownMs);
    // Each paint of the table (a row under the mouse, a selection) costs
    // as much again.
    cpu = processorMs();
    timer.restart();
    table->viewport()->repaint();
    const double againCpu = processorMs() - cpu;
    std::printf("  table painted again   %8.1f ms  %8.1f ms\n", againCpu, msSince(timer));
    // The editor of the first value, as F2 opens it, and what it costs
    // while it stays open and nothing happens: a line holding all 500 KB
    // painted it whole at each blink of its cursor.
    dialog.activateWindow();
    table->setFocus();
    const QModelIndex first = table->model()->index(0, 1);
    table->setCurrentIndex(first);
    cpu = processorMs();
    timer.restart();
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QApplication::sendEvent(table, &f2);
    QWidget *editor = table->indexWidget(first);
    if (!editor) {
        std::printf("designer: F2 opens no editor\n");
        return false;
    }
    editor->repaint();
    const double editorCpu = processorMs() - cpu;
    std::printf("  editor after F2       %8.1f ms  %8.1f ms\n", editorCpu, msSince(timer));
    closeAfterIdling(editor);
    if (!benchTypingIntoLongValue(table, first))
        return false;

    OvlGeneratorLibrary::setPath(QStringLiteral(MIRVEX_BIN_DIR "/libovl.so"));
    if (OvlGeneratorLibrary::load() != OvlGeneratorLibrary::Ready) {
        std::printf("designer: %s does not load\n", qPrintable(OvlGeneratorLibrary::path()));
        return false;
    }
    cpu = processorMs();
    timer.restart();
    QMetaObject::invokeMethod(&dialog, "on_dlgOK_clicked");
    const double generatedCpu = processorMs() - cpu;
    const double generatedMs = msSince(timer);
    const QString preview = dialog.previewPath();
    const qint64 previewBytes = QFileInfo(preview).size();
    if (preview.isEmpty()) {
        std::printf("designer: the preview is not generated\n");
        return false;
    }
    QFile::remove(preview);
    std::printf("  预览 generates         %8.1f ms  %8.1f ms  (%lld KB written)\n", generatedCpu, generatedMs,
                previewBytes / 1000);

    // The data the dialog hands to the generator, as a data file.
    QDomDocument doc;
    PreviewData::build(dialog.model()->rows(), &doc);
    const QString data = folder + QStringLiteral("/large.xml");
    const QString out = folder + QStringLiteral("/large-filled.ofd");
    if (!MirvexTest::writeFile(data, doc.toString(1).toUtf8()))
        return false;
    double toolMs = 0;
    qint64 filledBytes = 0;
    const double toolCpu = runTool(templatePath, data, out, &toolMs, &filledBytes);
    if (toolCpu < 0)
        return false;
    std::printf("  ovlgen, data of %lld KB %8.1f ms  %8.1f ms  (%lld KB written)\n", QFileInfo(data).size() / 1000,
                toolCpu, toolMs, filledBytes / 1000);
    // One value of a single word of 500 KB, broken inside the word.
    const QString oneWord = folder + QStringLiteral("/large-one-word.xml");
    if (!MirvexTest::writeFile(oneWord, "<OrvantaOfdDesigner><Page pageID=\"1\"><DataRef_1>" + QByteArray(500 * 1024, 'w') +
                                            "</DataRef_1></Page></OrvantaOfdDesigner>"))
        return false;
    double wordMs = 0;
    qint64 wordBytes = 0;
    const double wordCpu =
        runTool(templatePath, oneWord, folder + QStringLiteral("/large-one-word-filled.ofd"), &wordMs, &wordBytes);
    if (wordCpu < 0)
        return false;
    std::printf("  ovlgen, one 500 KB word %8.1f ms  %8.1f ms  (%lld KB written)\n", wordCpu, wordMs, wordBytes / 1000);
    return true;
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
    // Each figure shows as soon as it is measured, also into a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Previews go to the test cache, not the user's.
    QStandardPaths::setTestModeEnabled(true);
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
    // designer FOLDER keeps a copy of that template and its data there.
    const QString keep = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (!keep.isEmpty() && !largePath.isEmpty())
        QFile::copy(largePath, QDir(keep).filePath(QStringLiteral("large.ofd")));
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
    const bool previewed = benchPreview(largeWindow, largePath, keep.isEmpty() ? dir.path() : keep);
    // Saving writes each field's appearance for other readers.
    largeWindow->getDoc()->changeDocStatus(true);
    double cpu = processorMs();
    timer.restart();
    const bool largeSaved = largeWindow->save();
    const double saveCpu = processorMs() - cpu;
    std::printf("  save of that template (%s) %8.1f ms  %8.1f ms\n", largeSaved ? "ok" : "FAILED", saveCpu,
                msSince(timer));
    delete largeWindow;
    return saved && previewed && largeSaved ? 0 : 1;
}
