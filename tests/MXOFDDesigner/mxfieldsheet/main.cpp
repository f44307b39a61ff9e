// mxfieldsheet: a manual program (not shipped) that shows a page of an OFD
// document with template fields on it and the selected field's property
// sheet beside it.
//
//   mxfieldsheet [--records FILE] [--page N] [--select N] [--width MM]
//                [--size WxH] [--grab PNG] DOCUMENT
//
// --records reads fields from an XML file whose root holds one field record
// per child element; without it a text, a number and a date field are
// placed.  --select picks the field (from 1) whose sheet shows; --width
// sets the selected field's boundary width in the sheet, as a user types
// it.  --grab writes a PNG of the window once the page is drawn and exits.
#include "fieldtestcanvas.h"

#include "FieldItem.h"
#include "MXDocManager.h"
#include "MXDocument.h"
#include "MXThemeManager.h"
#include "MXUtil.h"
#include "QtCompoundPropertyManagers.h"
#include "QtTreePropertyBrowser.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTimer>

#include <functional>

#include <cstdio>

namespace {

// Wraps each child element of the root in a document of its own and hands its text to the canvas.
// A file that cannot be opened or parsed gives an empty list. Refused records are reported and
// left out, so the positions that --select counts are those of the loaded fields, not of the
// records in the file.
QList<FieldItem *> loadRecords(FieldTestCanvas &canvas, const QString &path)
{
    QList<FieldItem *> fields;
    QFile file(path);
    QDomDocument doc;
    if (!file.open(QIODevice::ReadOnly) || !doc.setContent(&file)) {
        std::fprintf(stderr, "mxfieldsheet: cannot read records from %s\n", qPrintable(path));
        return fields;
    }
    for (QDomElement record = doc.documentElement().firstChildElement(); !record.isNull();
         record = record.nextSiblingElement()) {
        // A DOM node belongs to the document that made it, so the record is deep-copied into the
        // new one before it is appended.
        QDomDocument one;
        one.appendChild(one.importNode(record, true));
        if (FieldItem *field = canvas.load(one.toString(1)))
            fields << field;
        else
            std::fprintf(stderr, "mxfieldsheet: skipped a <%s> record\n", qPrintable(record.tagName()));
    }
    return fields;
}

// Places up to three fields in a column, 90 pixels apart: 120 pixels right of the page's corner
// and 140, 230 and 320 pixels below it. A refused placement is skipped, which moves later fields
// up in the list.
QList<FieldItem *> placeSamples(FieldTestCanvas &canvas, int page)
{
    const QRect area = canvas.getPageArea(page);
    // Takes the scroll offsets off the page's corner: with the corner at y 1000 and the view
    // scrolled down by 900, the origin is at y 100.
    const QPoint origin = area.topLeft() - QPoint(canvas.horizontalScrollBar()->value(), canvas.verticalScrollBar()->value());
    QList<FieldItem *> fields;
    const int types[] = {0, 1, 2};
    for (int i = 0; i < 3; ++i) {
        if (FieldItem *field = canvas.place(types[i], page, origin + QPoint(120, 140 + 90 * i)))
            fields << field;
    }
    return fields;
}

// Sets the width of the field's Boundary as the sheet's "Width" entry
// commits it.
void setWidthInSheet(FieldItem *field, double mm)
{
    // Searches depth first and returns the first match. The std::function gives the lambda a name
    // through which it can call itself.
    std::function<QtProperty *(QtProperty *)> find = [&](QtProperty *p) -> QtProperty * {
        if (p->propertyName() == QLatin1String("Boundary"))
            return p;
        for (QtProperty *sub : p->subProperties()) {
            if (QtProperty *hit = find(sub))
                return hit;
        }
        return nullptr;
    };
    QtProperty *boundary = nullptr;
    // Once a match is found the remaining top-level properties are not searched, so the first one
    // wins.
    for (QtProperty *top : field->propertyBrowser()->properties())
        boundary = boundary ? boundary : find(top);
    // The cast yields null when another kind of manager owns the property, and the width is then
    // left unchanged without a message.
    auto *rects = boundary ? qobject_cast<QtRectFPropertyManager *>(boundary->propertyManager()) : nullptr;
    // The rectangle manager creates its sub-properties in the order X, Y, Width, Height, so index
    // 2 is the width. Setting it through the sub-manager lets the rectangle manager update the
    // whole rectangle, as an edit does.
    if (rects)
        rects->subDoublePropertyManager()->setValue(boundary->subProperties().at(2), mm);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption recordsOpt("records", "Read field records from FILE.", "FILE");
    const QCommandLineOption pageOpt("page", "Place the sample fields on page N.", "N", "1");
    const QCommandLineOption selectOpt("select", "Show the sheet of field N (from 1).", "N", "1");
    const QCommandLineOption widthOpt("width", "Set the selected field's width in the sheet (mm).", "MM");
    const QCommandLineOption sizeOpt("size", "Window size.", "WxH", "1200x760");
    const QCommandLineOption grabOpt("grab", "Write a PNG of the window once drawn and exit.", "FILE");
    parser.addOptions({recordsOpt, pageOpt, selectOpt, widthOpt, sizeOpt, grabOpt});
    parser.addPositionalArgument("document", "The OFD document.");
    parser.process(app);
    // showHelp() ends the process, so the call to first() further down has an element to return.
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    // A missing or non-numeric part becomes 0: "800" gives 800 by 0.
    const QStringList sizeParts = parser.value(sizeOpt).split('x');
    const QSize size(sizeParts.value(0).toInt(), sizeParts.value(1).toInt());

    // Paths are taken as given from the starting folder, before the
    // suite's start-up may change it.
    auto absolute = [](const QString &path) { return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath(); };
    const QString records = absolute(parser.value(recordsOpt));
    // An empty path stays empty, which later means that no PNG was asked for.
    const QString grab = absolute(parser.value(grabOpt));
    const QString path = absolute(parser.positionalArguments().first());

    MXUtil_Initialize();
    if (!MXThemeManager::instance()->setTheme(QStringLiteral("default")))
        std::fprintf(stderr, "mxfieldsheet: the default theme cannot be loaded; showing without it\n");
    MXDocument *doc = MXDocManager::instance()->open(path);
    if (!doc) {
        std::fprintf(stderr, "mxfieldsheet: cannot open %s\n", qPrintable(path));
        return 1;
    }

    QWidget window;
    auto *row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    auto *canvas = new FieldTestCanvas(&window);
    row->addWidget(canvas, 3);
    auto *sheetPane = new QWidget(&window);
    auto *sheetColumn = new QHBoxLayout(sheetPane);
    sheetColumn->setContentsMargins(0, 0, 0, 0);
    row->addWidget(sheetPane, 1);
    // Earlier sheets are only taken out of the layout and hidden, not deleted, because they come
    // from their fields and can be shown again. A null field leaves the pane empty.
    QObject::connect(canvas, &FieldTestCanvas::selectionChanged, sheetPane, [sheetPane, sheetColumn](FieldItem *field) {
        for (QtTreePropertyBrowser *old : sheetPane->findChildren<QtTreePropertyBrowser *>(QString(), Qt::FindDirectChildrenOnly)) {
            sheetColumn->removeWidget(old);
            old->hide();
        }
        if (!field)
            return;
        QtTreePropertyBrowser *sheet = field->propertyBrowser();
        // Makes the sheet a direct child of the pane, where the search above finds it at the next
        // selection. Reparenting hides a widget, hence the show() below.
        sheet->setParent(sheetPane);
        sheetColumn->addWidget(sheet);
        sheet->show();
    });
    window.setWindowTitle(QStringLiteral("mxfieldsheet - %1").arg(QFileInfo(path).fileName()));
    window.resize(size);
    window.show();

    // Runs once the event loop turns. Capturing main's locals by reference is sound because they
    // outlive app.exec().
    QTimer::singleShot(0, canvas, [&]() {
        canvas->loadDoc(doc);
        canvas->changeReadMode(0);
        canvas->changeZoomMode(4);
        canvas->initFinished();
        canvas->setTool(20);
        const int page = qBound(1, parser.value(pageOpt).toInt(), doc->getPageCount());
        canvas->gotoPage(page);
        // Handles pending events before placeSamples() reads the page area and the scroll bars.
        QCoreApplication::processEvents();
        const QList<FieldItem *> fields = parser.isSet(recordsOpt) ? loadRecords(*canvas, records)
                                                                   : placeSamples(*canvas, page);
        // Converts to a list index. Out of range, value() returns null, so no field is selected
        // and no width is set.
        const int pick = parser.value(selectOpt).toInt() - 1;
        canvas->select(fields.value(pick));
        if (parser.isSet(widthOpt) && fields.value(pick))
            setWidthInSheet(fields.value(pick), parser.value(widthOpt).toDouble());
        if (grab.isEmpty())
            return;
        // Runs after the enclosing lambda has returned. The flag keeps a repeated renderIdle from
        // saving twice.
        auto save = [&window, grab]() {
            static bool done = false;
            if (done)
                return;
            done = true;
            const bool saved = window.grab().save(grab);
            std::fprintf(stderr, "mxfieldsheet: %s %s\n", saved ? "grabbed" : "cannot write", qPrintable(grab));
            qApp->exit(saved ? 0 : 1);
        };
        // A canvas that is already idle may not signal again, so the save is then queued directly.
        if (canvas->isRenderIdle())
            QTimer::singleShot(0, canvas, save);
        else
            QObject::connect(canvas, &MXDocViewScene::renderIdle, canvas, save, Qt::QueuedConnection);
    });
    const int code = app.exec();
    // The canvas goes before the document it displays is closed. Deleting it also removes it from
    // the window's children, so the window does not delete it again.
    delete canvas;
    MXDocManager::instance()->close(path);
    return code;
}
