// The preview dialog on its own: the table of DataRefs and its editors, the
// data document, data files, and the contract with the generator library
// through stand-in libraries the test build makes.
#include "designertest.h"

#include "boxanswer.h"
#include "mirvextest.h"
#include "modalwatch.h"
#include "ovltest.h"
#include "showntexts.h"
#include "specialfiles.h"
#include "xserverinput.h"
#include "FieldDataDelegate.h"
#include "FieldDataListModel.h"
#include "FieldItemGroup.h"
#include "FieldQrCode.h"
#include "MXValueLine.h"
#include "OvlGeneratorLibrary.h"
#include "PreviewData.h"
#include "PreviewSourceSelectDialog.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QProxyStyle>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

class tst_PreviewDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void oneRowPerDataRef();
    void groupsAndSeals();
    void numberEditorHoldsDoubles();
    void editorsKeepWholeValues_data();
    void editorsKeepWholeValues();
    void cellsLayOutOnlyWhatShows_data();
    void cellsLayOutOnlyWhatShows();
    void fileValues();
    void elementNames_data();
    void elementNames();
    void refusesDataRefsThatAreNoNames();
    void typedIntoPictureAndCodeCells();
    void codeDataDialogKeepsTheText_data();
    void codeDataDialogKeepsTheText();
    void longTextsInTheTable();
    void longValuesReplacedOrCleared_data();
    void longValuesReplacedOrCleared();
    void copiesTheValueNotWhatShows_data();
    void copiesTheValueNotWhatShows();
    void cutPutsTheValueOnTheClipboard_data();
    void cutPutsTheValueOnTheClipboard();
    void valuesGrownLongKeepWhatWasTyped_data();
    void valuesGrownLongKeepWhatWasTyped();
    void keysIntoALongPastedValue_data();
    void keysIntoALongPastedValue();
    void menuOfALongPastedValue_data();
    void menuOfALongPastedValue();
    void selectionInALongPastedValue_data();
    void selectionInALongPastedValue();
    void arrowAfterASelectionPastThePart();
    void selectingKeysFillTheSelectionClipboard_data();
    void selectingKeysFillTheSelectionClipboard();
    void tripleClickSelectsTheWholeValue();
    void dragSelectsInALongPastedValue_data();
    void dragSelectsInALongPastedValue();
    void refusesPicturesThatAreNone_data();
    void refusesPicturesThatAreNone();
    void exportWritesTheDataFile();
    void exportThatFailsSaysSo();
    void exportOntoNoFileIsRefused_data();
    void exportOntoNoFileIsRefused();
    void dataFiles_data();
    void dataFiles();
    void filesThatAreNoFilesAreNotRead_data();
    void filesThatAreNoFilesAreNotRead();
    void generatorContract_data();
    void generatorContract();
    void everyCodeTooLongIsNamed();
    void missingDataFileGivesEmptyData();
    void successWritesToThePrivateFolder();
    void pruneKeepsTheNewestAndOpenOnes();

private:
    QTemporaryDir m_dir;
    QString m_template;
};

namespace {

struct Table
{
    DesignerTest::Fixture f;
    QList<FieldItem *> fields;
    FieldItem *add(int type, const QString &dataRef, const QVariant &value = QVariant())
    {
        FieldItem *field = f.canvas->place(type, 1, f.viewPos(QPointF(0, 0)));
        field->setProperty("DataRef", dataRef);
        if (value.isValid())
            field->setProperty("Value", value);
        fields << field;
        return field;
    }
};

// What is wrong with a line holding a long value, empty when nothing: it
// shows the value's start and its end (whole characters) within what a
// line edits, takes no typing, and says at its start, beside the value's
// text, that a key replaces the value.
QString longLineFault(const QLineEdit *line, const QString &value)
{
    const QString shown = line->text();
    if (!line->isReadOnly())
        return QStringLiteral("the line takes typing");
    if (shown.size() > 4096)
        return QStringLiteral("%1 characters in the line").arg(shown.size());
    if (QString::fromUtf8(shown.toUtf8()) != shown)
        return QStringLiteral("the line cuts a character in two");
    const int gap = shown.indexOf(QStringLiteral(" \u2026 "));
    if (gap < 0)
        return QStringLiteral("the line shows no end of the value: it ends with \"%1\", the value with \"%2\"")
            .arg(shown.right(12), value.right(12));
    const QString start = shown.left(qMax(0, gap));
    const QString end = shown.mid(gap + 3);
    if (gap < 1000 || !value.startsWith(start))
        return QStringLiteral("the line does not show the value's start");
    if (end.size() < 1000 || !value.endsWith(end))
        return QStringLiteral("the line does not show the value's end, it ends with \"%1\"").arg(shown.right(12));
    const auto *rule = line->findChild<QLabel *>(QStringLiteral("longValueRule"));
    if (!rule || rule->isHidden())
        return QStringLiteral("the line does not say that a key replaces the value");
    if (line->textMargins().left() < rule->geometry().right())
        return QStringLiteral("the value's text runs under the rule");
    return QString();
}

// The value cell of a table's first row, its editor made and filled as
// the table's view makes it.
struct OpenCell
{
    FieldDataListModel model;
    FieldDataDelegate delegate;
    QWidget parent;
    QModelIndex cell;
    QWidget *editor = nullptr;
    explicit OpenCell(const QList<FieldItem *> &fields)
        : model(fields)
        , cell(model.index(0, 1))
    {
        editor = delegate.createEditor(&parent, QStyleOptionViewItem(), cell);
        if (editor)
            delegate.setEditorData(editor, cell);
    }
};

// Shows the dialog active, as a person has it (keys go into the active
// window), and puts its table's focus on the first row's value; the table,
// or null when the dialog did not come up so.
QTableView *focusFirstValue(PreviewSourceSelectDialog &dialog)
{
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog, 30000))
        return nullptr;
    dialog.activateWindow();
    if (!QTest::qWaitForWindowActive(&dialog, 30000))
        return nullptr;
    auto *table = dialog.findChild<QTableView *>("fieldDataList");
    if (!table)
        return nullptr;
    table->setFocus();
    table->setCurrentIndex(table->model()->index(0, 1));
    return table;
}

QStringList runOk(PreviewSourceSelectDialog &dialog)
{
    BoxAnswerer boxes;
    QMetaObject::invokeMethod(&dialog, "on_dlgOK_clicked");
    return boxes.take();
}

// The application's style, keeping the longest text a table handed it to
// draw in a cell.
class CellTextStyle : public QProxyStyle
{
public:
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (const auto *item = qstyleoption_cast<const QStyleOptionViewItem *>(option))
            longest = qMax(longest, item->text.size());
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    mutable int longest = 0;
};

} // namespace

void tst_PreviewDialog::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    m_template = m_dir.filePath("template.ofd");
    QVERIFY(MirvexTest::writeFile(m_template, "template bytes"));
}

// Previews are named by the second they are made in: a test that finds one
// left by the test before it in the same second would get the next number.
void tst_PreviewDialog::init()
{
    QDir folder(PreviewData::folder());
    for (const QString &name : folder.entryList({QStringLiteral("模板预览_*.ofd")}, QDir::Files))
        QVERIFY(folder.remove(name));
}

void tst_PreviewDialog::oneRowPerDataRef()
{
    Table t;
    t.add(0, "name", "first");
    t.add(0, "name", "second");
    t.add(2, "day", QDateTime(QDate(2021, 5, 13), QTime(14, 30)));
    t.add(1, "amount", 1234.5);
    t.add(0, QString(), "no name");
    FieldDataListModel model(t.fields);
    // Rows by DataRef order; the first field met with a name represents it.
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.rows(), (QList<QPair<QString, QString>>{
                               {"amount", "1234.5"}, {"day", "2021-05-13 14:30:00"}, {"name", "first"}}));
    QCOMPARE(model.index(2, 0).data(FieldDataListModel::TypeRole).toInt(), 0);
    QCOMPARE(model.index(1, 1).data(FieldDataListModel::GeneratorRole).toInt(), 9);
    QCOMPARE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable, Qt::NoItemFlags);
    QVERIFY(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
    // A date edited in the table is kept in the one form.
    QVERIFY(model.setData(model.index(1, 1), QDateTime(QDate(2022, 1, 2), QTime(3, 4)), Qt::DisplayRole));
    QCOMPARE(model.index(1, 1).data().toString(), QStringLiteral("2022-01-02 03:04:00"));
    QVERIFY(!model.setData(model.index(1, 0), "renamed", Qt::DisplayRole));
    MX_COMPARE_TEXT(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("DataRef数据"));
}

void tst_PreviewDialog::groupsAndSeals()
{
    Table t;
    FieldItem *topSeal = t.add(4, "seal");
    FieldItem *memberSeal = t.add(4, "groupSeal");
    FieldItem *member = t.add(0, "name", "in the group");
    FieldItem *later = t.add(0, "name", "top level, later");
    auto *group = qobject_cast<FieldItemGroup *>(t.f.canvas->place(8, 1, t.f.viewPos(QPointF(0, 0))));
    QVERIFY(group);
    group->setProperty("DataRef", "theGroup");
    group->adoptMembers({memberSeal, member});
    // The canvas's top level: a group stands for its members, at its place.
    FieldDataListModel model({topSeal, group, later});
    QCOMPARE(model.rows(), (QList<QPair<QString, QString>>{{"groupSeal", ""}, {"name", "in the group"}}));
    QCOMPARE(model.index(0, 1).data(FieldDataListModel::TypeRole).toInt(), 4);
    // Only a top-level seal: the data holds the root and the page alone.
    FieldDataListModel seals({topSeal});
    QCOMPARE(seals.rowCount(), 0);
    QDomDocument doc;
    PreviewData::build(seals.rows(), &doc);
    QCOMPARE(doc.toString(-1), QStringLiteral("<OrvantaOfdDesigner><Page pageID=\"1\"/></OrvantaOfdDesigner>"));
}

void tst_PreviewDialog::numberEditorHoldsDoubles()
{
    Table t;
    t.add(1, "amount", 1234.5);
    FieldDataListModel model(t.fields);
    FieldDataDelegate delegate;
    QWidget parent;
    const QModelIndex value = model.index(0, 1);
    QWidget *editor = delegate.createEditor(&parent, QStyleOptionViewItem(), value);
    auto *spin = qobject_cast<QDoubleSpinBox *>(editor);
    QVERIFY(spin);
    QCOMPARE(spin->decimals(), 6);
    QCOMPARE(spin->maximum(), 1e15);
    QCOMPARE(spin->minimum(), -1e15);
    delegate.setEditorData(editor, value);
    QCOMPARE(spin->value(), 1234.5);
    spin->setValue(987654.125);
    delegate.setModelData(editor, &model, value);
    QCOMPARE(model.rows().first().second, QStringLiteral("987654.125"));
}

void tst_PreviewDialog::editorsKeepWholeValues_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("value");
    QImage noise(160, 160, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate());
    QTest::newRow("text of 100,000 characters") << 0 << QStringLiteral("合同 No. 12 ").repeated(10000);
    QTest::newRow("text of 512 KB") << 0 << QString(512 * 1024, QLatin1Char('w'));
    QTest::newRow("text of 40,000 characters beyond the plane")
        << 0 << QStringLiteral("𠀀").repeated(20000);
    QTest::newRow("picture of 100 KB") << 3 << ModalWatch::pngValue(noise);
    QTest::newRow("document of 4 MB") << 5 << QString::fromLatin1(QByteArray(4 << 20, 'x').toBase64());
}

// A cell's editor held 32,767 characters: a longer value went back into
// the table cut once the editor closed, and a chosen picture of more than
// 24 KB was then no picture.  The editors keep the whole value; their line
// shows the start of a long one, read-only, as it lays out what it holds,
// and paints it all at each blink of its cursor: a text of 512 KB kept a
// core busy while its editor was open.
void tst_PreviewDialog::editorsKeepWholeValues()
{
    QFETCH(int, type);
    QFETCH(QString, value);
    QVERIFY(value.size() > 32767);
    Table t;
    t.add(type, "v", value);
    OpenCell open(t.fields);
    QVERIFY(open.editor);
    const auto *line = type == 0 ? qobject_cast<QLineEdit *>(open.editor)
                                 : open.editor->findChild<QLineEdit *>("selectFile");
    QVERIFY(line);
    const QString fault = longLineFault(line, value);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    open.delegate.setModelData(open.editor, &open.model, open.cell);
    const QString kept = open.model.rows().first().second;
    QCOMPARE(kept.size(), value.size());
    QVERIFY(kept == value);
    if (type == 3)
        QCOMPARE(open.model.firstNonPicture(), QString());
}

void tst_PreviewDialog::cellsLayOutOnlyWhatShows_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("a value that fits") << QStringLiteral("张三 Mammoth");
    QTest::newRow("500 KB of words") << QStringLiteral("Mammoth WD Room 12 ").repeated(27000);
    QTest::newRow("one word of 500 KB") << QString(500 * 1024, 'w');
    QTest::newRow("100,000 short lines") << QStringLiteral("合同 No. 12\n").repeated(100000);
    QTest::newRow("a short line above 100,000 blank ones") << QStringLiteral("短句") + QString(100000, '\n');
}

// A value of 500 KB was laid out whole each time its row of the table was
// painted: 32 of them took seconds before the dialog showed, and again for
// each row the mouse passed.  A cell is drawn from what it can show of its
// value, and looks as it does drawn from the whole value.
void tst_PreviewDialog::cellsLayOutOnlyWhatShows()
{
    QFETCH(QString, value);
    CellTextStyle style;
    Table t;
    t.add(0, "name", value);
    PreviewSourceSelectDialog dialog(nullptr, m_template, t.fields);
    auto *table = dialog.findChild<QTableView *>("fieldDataList");
    QVERIFY(table);
    table->setStyle(&style);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, 30000));
    const QRect cell = table->visualRect(table->model()->index(0, 1));
    style.longest = 0;
    const QImage shown = table->viewport()->grab(cell).toImage();
    QVERIFY2(style.longest > 0, "the table drew no cell through its style");
    QVERIFY2(style.longest < 5000,
             qPrintable(QStringLiteral("a cell of %1 x %2 px was handed %3 characters to lay out")
                            .arg(cell.width())
                            .arg(cell.height())
                            .arg(style.longest)));
    table->setItemDelegate(new QStyledItemDelegate(table));
    const QImage whole = table->viewport()->grab(cell).toImage();
    if (shown != whole) {
        const QString grabs = qEnvironmentVariable("MIRVEX_GRAB_DIR");
        const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        if (!grabs.isEmpty()) {
            shown.save(grabs + "/cell-" + name + ".png");
            whole.save(grabs + "/cell-whole-" + name + ".png");
        }
        QFAIL("the cell looks otherwise than drawn from the whole value");
    }
}

void tst_PreviewDialog::fileValues()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString jpeg = m_dir.filePath("picture.jpg");
    QVERIFY(image.save(jpeg, "JPEG"));
    const QByteArray png = QByteArray::fromBase64(FieldDataDelegate::fileValue(3, jpeg).toLatin1());
    QVERIFY(png.startsWith("\x89PNG"));
    QCOMPARE(QImage::fromData(png).size(), QSize(4, 3));
    // An embedded document is its bytes, not a picture.
    const QString ofd = m_dir.filePath("document.ofd");
    QVERIFY(MirvexTest::writeFile(ofd, "PK\x03\x04 not a picture"));
    QCOMPARE(QByteArray::fromBase64(FieldDataDelegate::fileValue(5, ofd).toLatin1()), QByteArray("PK\x03\x04 not a picture"));
    QCOMPARE(FieldDataDelegate::fileValue(3, ofd), QString());
}

void tst_PreviewDialog::elementNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "name" << true;
    QTest::newRow("CJK") << "姓名" << true;
    QTest::newRow("underscore, hyphen, point") << "_a-1.b" << true;
    QTest::newRow("digit first") << "1a" << false;
    QTest::newRow("blank") << "a b" << false;
    QTest::newRow("markup") << "<x>" << false;
    QTest::newRow("reserved") << "XMLdata" << false;
    QTest::newRow("colon") << "a:b" << false;
}

void tst_PreviewDialog::elementNames()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(PreviewData::isElementName(name), valid);
}

void tst_PreviewDialog::refusesDataRefsThatAreNoNames()
{
    Table t;
    t.add(0, "good", "x");
    t.add(0, "a b", "y");
    t.add(0, "1a", "z");
    PreviewSourceSelectDialog dialog(nullptr, m_template, t.fields);
    OvlGeneratorLibrary::setPath(STUBOVL_DIR "/stubovl_copy0.so");
    // Rows in name order: "1a" comes first.
    MX_COMPARE_TEXTS(runOk(dialog), QStringList{"DataRef[1a]不是有效的XML名称！"});
    QVERIFY(dialog.previewPath().isEmpty());
}

// Keys typed on a picture or QR code cell go into it without a click on
// its box first; a QR code made from data takes the text as text.
// A text of 512 KB, already in a cell or pasted into an empty one, in the
// dialog as a user edits it: the editor that F2 opens on the long text holds
// its start, read-only (it laid out and painted the whole of it, again at
// each blink of its cursor); the pasted one stays whole in the editor,
// whose line holds the part of it around the cursor (it laid out all of it
// on every key); the table gets the whole text back.
void tst_PreviewDialog::longTextsInTheTable()
{
    const QString text = QStringLiteral("Mammoth WD Room 12 ").repeated(27600);
    Table t;
    t.add(0, "name", text);
    t.add(0, "other");
    PreviewSourceSelectDialog dialog(nullptr, m_template, t.fields);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, 30000));
    auto *table = dialog.findChild<QTableView *>("fieldDataList");
    QVERIFY(table);
    QApplication::clipboard()->setText(text);
    for (int row = 0; row < 2; ++row) {
        const QModelIndex cell = table->model()->index(row, 1);
        table->setFocus();
        table->setCurrentIndex(cell);
        QTest::keyClick(table, Qt::Key_F2);
        auto *line = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(line);
        if (row == 1) {
            QVERIFY(!line->isReadOnly());
            QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
            const QString pasted = MXValueLine::value(line);
            QVERIFY2(pasted == text,
                qPrintable(QStringLiteral("%1 of %2 characters pasted in the editor")
                               .arg(pasted.size())
                               .arg(text.size())));
            QVERIFY(!line->isReadOnly());
            QVERIFY2(line->text().size() <= 2 * MXValueLine::editableLength,
                qPrintable(QStringLiteral("the line holds %1 characters to lay out on each key")
                               .arg(line->text().size())));
        } else {
            const QString fault = longLineFault(line, text);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        QTest::keyClick(line, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(
            table->model()->index(row, 1).data().toString().size(), text.size(), 30000);
        QVERIFY(table->model()->index(row, 1).data().toString() == text);
    }
}

void tst_PreviewDialog::longValuesReplacedOrCleared_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("expected");
    for (int type : {0, 3}) {
        const QString kind = type == 0 ? QStringLiteral("text") : QStringLiteral("picture");
        QTest::addRow("%s: 清除", qPrintable(kind)) << type << "action" << QString();
        QTest::addRow("%s: Delete", qPrintable(kind)) << type << "delete" << QString();
        QTest::addRow("%s: Backspace", qPrintable(kind)) << type << "backspace" << QString();
        QTest::addRow("%s: typed over", qPrintable(kind)) << type << "type" << QStringLiteral("Room 7");
    }
    QTest::newRow("text: pasted over") << 0 << "paste" << QStringLiteral("粘贴的短值");
}

// A value longer than a cell's line edits (a long text, a picture's
// Base64) took no typing and could not be cleared, and nothing said why.
// Its line says so, and the value can be cleared (its 清除 action, Delete,
// Backspace) or replaced by what is typed or pasted; the table gets the
// new value.
void tst_PreviewDialog::longValuesReplacedOrCleared()
{
    QFETCH(int, type);
    QFETCH(QString, how);
    QFETCH(QString, expected);
    QImage noise(120, 120, QImage::Format_RGB32);
    QRandomGenerator random(3);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate());
    const QString value = type == 0 ? QStringLiteral("Mammoth WD Room 12 ").repeated(400) : ModalWatch::pngValue(noise);
    QVERIFY(value.size() > 4096);
    Table t;
    t.add(type, "long", value);
    PreviewSourceSelectDialog dialog(nullptr, m_template, t.fields);
    QTableView *table = focusFirstValue(dialog);
    QVERIFY2(table, "the dialog did not come up active with its table");
    QTest::keyClick(table, Qt::Key_F2);
    auto *line = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(line);
    QVERIFY(line->isReadOnly());
    // The line says in its text, before any key, that a key replaces the
    // value, and shows how the value starts and ends.
    const QString fault = longLineFault(line, value);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    auto *rule = line->findChild<QLabel *>(QStringLiteral("longValueRule"));
    QVERIFY(rule->isVisible());
    QVERIFY2(rule->text() == QStringLiteral("输入或删除将替换整个值"),
             qPrintable(QStringLiteral("the rule reads \"%1\"").arg(rule->text())));
    const QString shown = line->text();
    QTest::keyClick(line, Qt::Key_Home);
    QCOMPARE(line->cursorPosition(), 0);
    QTest::keyClick(line, Qt::Key_End);
    QCOMPARE(line->cursorPosition(), shown.size());
    QVERIFY2(line->text() == shown && line->isReadOnly() && rule->isVisible(), "Home or End replaced the value");
    // The line tells why it takes no typing, and how to change the value.
    QVERIFY2(line->toolTip().contains(QString::number(value.size())), qPrintable(line->toolTip()));
    auto *clear = line->findChild<QAction *>("clearValue");
    QVERIFY(clear);
    QVERIFY(clear->isVisible());
    QList<QWidget *> shownOn = clear->associatedWidgets();
    QVERIFY(shownOn.contains(line));
    if (how == QLatin1String("action"))
        MirvexTest::grabShown(&dialog, QStringLiteral("preview-long-value-") + QString::number(type));
    if (how == QLatin1String("action")) {
        // Through the button the line shows for it, as a click does.
        QToolButton *button = nullptr;
        for (QToolButton *b : line->findChildren<QToolButton *>())
            if (b->defaultAction() == clear)
                button = b;
        QVERIFY(button);
        QVERIFY(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    } else if (how == QLatin1String("delete")) {
        QTest::keyClick(line, Qt::Key_Delete);
    } else if (how == QLatin1String("backspace")) {
        QTest::keyClick(line, Qt::Key_Backspace);
    } else if (how == QLatin1String("paste")) {
        QApplication::clipboard()->setText(expected);
        QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
    } else {
        QTest::keyClicks(line, expected);
    }
    QCOMPARE(line->text(), expected);
    QVERIFY(!line->isReadOnly());
    QVERIFY(!clear->isVisible());
    QVERIFY(line->toolTip().isEmpty());
    QVERIFY2(!rule->isVisible(), "the rule stays over a value that was replaced");
    QCOMPARE(line->textMargins().left(), 0);
    QTest::keyClick(line, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(table->model()->index(0, 1).data().toString(), expected, 30000);
}

namespace {

// A value of `size` characters of Chinese and Latin text; from 4,097 on,
// a character beyond the plane (a surrogate pair) lies across each place
// where the line that shows its ends cuts it.
QString copiedValue(int size)
{
    const QString words = QStringLiteral("合同编号 No. 12 甲方乙方签章 ");
    QString value = words.repeated(size / words.size() + 1).left(size);
    if (size > 4096) {
        const QString pair = QStringLiteral("\U00020000");
        const int head = (4096 - 3) / 2;
        const int tail = 4096 - 3 - head;
        value.replace(head - 1, 2, pair);
        value.replace(size - tail - 1, 2, pair);
    }
    return value;
}

// The text of 512 KB pasted into a cell: Chinese and Latin, with a
// character beyond the plane every 1,000 characters away from its ends
// (the keys that move over those count characters, not places).
QString pastedText()
{
    const QString words = QStringLiteral("合同编号 No. 12 甲方乙方签章 ");
    QString text = words.repeated(524288 / words.size() + 1).left(524288);
    for (int at = 19999; at + 20000 < text.size(); at += 1000)
        text.replace(at, 2, QStringLiteral("\U00020000"));
    return text;
}

// Where `got` first differs from `expected`, for a failure message.
QString firstDifference(const QString &got, const QString &expected)
{
    int at = 0;
    while (at < got.size() && at < expected.size() && got.at(at) == expected.at(at))
        ++at;
    return QStringLiteral("%1 characters where %2 were expected, the first difference at %3: \"%4\"")
        .arg(got.size())
        .arg(expected.size())
        .arg(at)
        .arg(got.mid(at, 24));
}

} // namespace

void tst_PreviewDialog::copiesTheValueNotWhatShows_data()
{
    // How the copy is made: "table" is Ctrl+C on the cell, "keys" Ctrl+C
    // in its editor's line, "menu" the line's own Copy, "selection" the
    // selection clipboard a selecting click fills.  What the line has
    // selected: all of it (as its editor opens), or a part named after
    // the line's " … ".
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("part");
    const QList<QPair<const char *, int>> sizes = {
        {"short", 18}, {"4,095", 4095}, {"4,096", 4096}, {"4,097", 4097}, {"512 KB", 512 * 1024}};
    for (const auto &size : sizes)
        for (const char *road : {"table", "keys", "menu", "selection"})
            QTest::addRow("%s: %s", size.first, road) << size.second << road << "all";
    for (const char *road : {"keys", "menu"}) {
        QTest::addRow("512 KB: %s, part of the start", road) << 512 * 1024 << road << "start";
        QTest::addRow("512 KB: %s, part of the end", road) << 512 * 1024 << road << "end";
        QTest::addRow("512 KB: %s, across the …", road) << 512 * 1024 << road << "across";
        QTest::addRow("512 KB: %s, the … alone", road) << 512 * 1024 << road << "ellipsis";
    }
}

// A value longer than a line edits shows its start and its end with " … "
// between: a copy from the line gave that text, and pasted elsewhere it was
// no longer the value.  Every copy from the cell gives the value's own
// characters: the whole value for the whole line, the part that a part of
// the line stands for, the hidden middle with the "…"; the line goes on
// showing only the ends.
void tst_PreviewDialog::copiesTheValueNotWhatShows()
{
    QFETCH(int, size);
    QFETCH(QString, road);
    QFETCH(QString, part);
    const QString value = copiedValue(size);
    QCOMPARE(value.size(), size);
    const bool selection = road == QLatin1String("selection");
    QClipboard::Mode mode = selection ? QClipboard::Selection : QClipboard::Clipboard;
    if (selection && !QGuiApplication::clipboard()->supportsSelection())
        QSKIP("this display has no selection clipboard (tst_previewdialog_xdisplay runs these rows on an X display)");
    Table t;
    t.add(0, "value", value);
    PreviewSourceSelectDialog dialog(nullptr, m_template, t.fields);
    QTableView *table = focusFirstValue(dialog);
    QVERIFY2(table, "the dialog did not come up active with its table");
    const QString before = QStringLiteral("nothing copied yet");
    QGuiApplication::clipboard()->setText(before, mode);
    QString expected = value;
    if (road == QLatin1String("table")) {
        QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    } else {
        QTest::keyClick(table, Qt::Key_F2);
        auto *line = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY2(line, "F2 opened no line on the value");
        const QString shown = line->text();
        QCOMPARE(line->selectedText(), shown);
        if (size > 4096) {
            const QString fault = longLineFault(line, value);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        const int gap = shown.indexOf(QStringLiteral(" \u2026 "));
        const int hiddenEnd = value.size() - (shown.size() - gap - 3);
        if (part == QLatin1String("start")) {
            line->setSelection(10, 20);
            expected = value.mid(10, 20);
        } else if (part == QLatin1String("end")) {
            line->setSelection(shown.size() - 40, 35);
            expected = value.mid(value.size() - 40, 35);
        } else if (part == QLatin1String("across")) {
            line->setSelection(gap - 5, 13);
            expected = value.mid(gap - 5, hiddenEnd + 5 - (gap - 5));
        } else if (part == QLatin1String("ellipsis")) {
            line->setSelection(gap + 1, 1);
            expected = value.mid(gap, hiddenEnd - gap);
        }
        if (road == QLatin1String("keys")) {
            QTest::keyClick(line, Qt::Key_C, Qt::ControlModifier);
        } else if (road == QLatin1String("menu")) {
            const QPoint at = line->rect().center();
            QContextMenuEvent ask(QContextMenuEvent::Mouse, at, line->mapToGlobal(at));
            QApplication::sendEvent(line, &ask);
            QMenu *menu = nullptr;
            QTRY_VERIFY2_WITH_TIMEOUT((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())),
                "the line opened no menu", 30000);
            QAction *copy = nullptr;
            QStringList offered;
            for (QAction *action : menu->actions()) {
                offered << action->text();
                if (action->text().startsWith(QLatin1String("&Copy")))
                    copy = action;
            }
            QVERIFY2(copy && copy->isEnabled(),
                qPrintable(QStringLiteral("the line's menu has no Copy to use: %1").arg(offered.join(", "))));
            copy->trigger();
            menu->close();
        } else {
            // The end of a selecting drag.
            QTest::mouseRelease(line, Qt::LeftButton, Qt::NoModifier, line->rect().center());
        }
        // The line still shows what it showed, and the cell keeps its value.
        QVERIFY2(line->text() == shown, "copying changed what the line shows");
        if (size > 4096) {
            const QString fault = longLineFault(line, value);
            QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("after the copy: ") + fault));
        }
        const QPointer<QLineEdit> editor(line);
        QTest::keyClick(line, Qt::Key_Return);
        QTRY_VERIFY2_WITH_TIMEOUT(!editor || !editor->isVisible(), "the editor stayed open", 30000);
        QVERIFY2(table->model()->index(0, 1).data().toString() == value, "copying changed the cell's value");
    }
    QTRY_VERIFY2_WITH_TIMEOUT(QGuiApplication::clipboard()->text(mode) != before,
        qPrintable(QStringLiteral("nothing was copied through the %1").arg(road)), 30000);
    const QString copied = QGuiApplication::clipboard()->text(mode);
    QVERIFY2(copied == expected,
        qPrintable(QStringLiteral("the %1 copied from a value of %2 characters gave %3")
                       .arg(road)
                       .arg(size)
                       .arg(firstDifference(copied, expected))));
}

void tst_PreviewDialog::cutPutsTheValueOnTheClipboard_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("whole");
    const QList<QPair<const char *, int>> sizes = {{"4,097", 4097}, {"512 KB", 512 * 1024}};
    for (const auto &size : sizes) {
        QTest::addRow("%s: Ctrl+X, all", size.first) << size.second << int(Qt::Key_X) << int(Qt::ControlModifier) << true;
        QTest::addRow("%s: Shift+Delete, all", size.first)
            << size.second << int(Qt::Key_Delete) << int(Qt::ShiftModifier) << true;
        QTest::addRow("%s: Ctrl+X, part of the start", size.first)
            << size.second << int(Qt::Key_X) << int(Qt::ControlModifier) << false;
    }
}

// A cut of a long value's line cleared the value without putting it on the
// clipboard (Shift+Delete was taken for Delete, Ctrl+X did nothing): what
// the user cut was gone.  A cut of the whole line puts the whole value on
// the clipboard and clears the cell; a cut of a part copies that part and
// leaves the value as it was.
void tst_PreviewDialog::cutPutsTheValueOnTheClipboard()
{
    QFETCH(int, size);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, whole);
    const QString value = copiedValue(size);
    Table t;
    t.add(0, "value", value);
    PreviewSourceSelectDialog dialog(nullptr, m_template, t.fields);
    QTableView *table = focusFirstValue(dialog);
    QVERIFY2(table, "the dialog did not come up active with its table");
    const QString before = QStringLiteral("nothing cut yet");
    QGuiApplication::clipboard()->setText(before);
    QTest::keyClick(table, Qt::Key_F2);
    auto *line = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY2(line, "F2 opened no line on the value");
    const QString expected = whole ? value : value.mid(10, 20);
    if (!whole)
        line->setSelection(10, 20);
    QTest::keyClick(line, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY2_WITH_TIMEOUT(QGuiApplication::clipboard()->text() != before, "the cut put nothing on the clipboard",
        30000);
    const QString cut = QGuiApplication::clipboard()->text();
    QVERIFY2(cut == expected,
        qPrintable(QStringLiteral("the cut from a value of %1 characters gave %2")
                       .arg(size)
                       .arg(firstDifference(cut, expected))));
    const QPointer<QLineEdit> editor(line);
    QTest::keyClick(line, Qt::Key_Return);
    QTRY_VERIFY2_WITH_TIMEOUT(!editor || !editor->isVisible(), "the editor stayed open", 30000);
    const QString kept = table->model()->index(0, 1).data().toString();
    if (whole)
        QVERIFY2(kept.isEmpty(), qPrintable(QStringLiteral("the cut left %1 characters in the cell").arg(kept.size())));
    else
        QVERIFY2(kept == value, "a cut of a part changed the cell's value");
}

void tst_PreviewDialog::valuesGrownLongKeepWhatWasTyped_data()
{
    // Keys typed: '\b' stands for Backspace, '\x7f' for Delete.  A cursor
    // of -1 is set by End, 0 by Home, another by placing it.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("expected");
    const QString words = QStringLiteral("Mammoth WD Room 12 ").repeated(300);
    const QString full = words.left(4096);
    const QString almost = words.left(4095);
    const QString pasted = QStringLiteral("粘贴的值 No. 7");
    const QString longPaste = QStringLiteral("合同 No. 12 ").repeated(500);
    const QString base64 = QString::fromLatin1(QByteArray(3072, 'x').toBase64());
    QCOMPARE(base64.size(), 4096);
    QTest::newRow("text of 4,096: typed at its end")
        << 0 << full << -1 << QString() << QString() << "xy" << full + "xy";
    QTest::newRow("text of 4,096: typed at its start")
        << 0 << full << 0 << QString() << QString() << "xy"
        << "xy" + full;
    QTest::newRow("text of 4,096: typed past it, then Backspace")
        << 0 << full << -1 << QString() << QString() << "xyz\b" << full + "xy";
    QTest::newRow("text of 4,095: pasted past 4,096 at its end, then typed")
        << 0 << almost << -1 << "" << pasted << "8" << almost + pasted + "8";
    QTest::newRow("text of 4,095: pasted past 4,096 in its middle, then typed")
        << 0 << almost << 2000 << "" << pasted << "!"
        << almost.left(2000) + pasted + "!" + almost.mid(2000);
    QTest::newRow("text of 4,095: pasted past 4,096 in its middle, then Backspace and Delete")
        << 0 << almost << 2000 << "" << pasted << "\b\x7f"
        << almost.left(2000) + pasted.chopped(1) + almost.mid(2001);
    QTest::newRow("empty text: pasted past 4,096, then typed")
        << 0 << QString() << -1 << "" << longPaste << "ok" << longPaste + "ok";
    QTest::newRow("long text: replaced by typing, then pasted past 4,096 and typed")
        << 0 << words << -1 << "a" << longPaste << "b"
        << "a" + longPaste + "b";
    QTest::newRow("picture of 4,096: typed at its end")
        << 3 << base64 << -1 << QString() << QString() << "AB" << base64 + "AB";
    QTest::newRow("picture of 4,095: pasted past 4,096, then typed")
        << 3 << base64.left(4095) << -1 << "" << QStringLiteral("QUJD") << "x"
        << base64.left(4095) + "QUJDx";
}

// A value that grew past the 4,096 characters a line opens on while it was
// edited turned into the start of a long value, and the next key replaced
// it all: typing "xy" at the end of 4,096 characters left "y".  What is
// typed and pasted stays, every character of it, into the table.
void tst_PreviewDialog::valuesGrownLongKeepWhatWasTyped()
{
    QFETCH(int, type);
    QFETCH(QString, start);
    QFETCH(int, cursor);
    QFETCH(QString, before);
    QFETCH(QString, pasted);
    QFETCH(QString, after);
    QFETCH(QString, expected);
    Table t;
    t.add(type, "v", start);
    PreviewSourceSelectDialog dialog(nullptr, m_template, t.fields);
    QTableView *table = focusFirstValue(dialog);
    QVERIFY2(table, "the dialog did not come up active with its table");
    QTest::keyClick(table, Qt::Key_F2);
    auto *line = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(line);
    // Only a value long when its editor opens is shown by its start.
    QCOMPARE(line->isReadOnly(), start.size() > 4096);
    if (cursor < 0)
        QTest::keyClick(line, Qt::Key_End);
    else if (cursor == 0)
        QTest::keyClick(line, Qt::Key_Home);
    else
        line->setCursorPosition(cursor);
    const auto typeKeys = [line](const QString &keys) {
        for (const QChar key : keys) {
            if (key == QLatin1Char('\b'))
                QTest::keyClick(line, Qt::Key_Backspace);
            else if (key == QLatin1Char('\x7f'))
                QTest::keyClick(line, Qt::Key_Delete);
            else
                QTest::keyClick(line, key.toLatin1());
        }
    };
    typeKeys(before);
    if (!pasted.isEmpty()) {
        QApplication::clipboard()->setText(pasted);
        QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
    }
    typeKeys(after);
    const auto differs = [&expected](const QString &got) {
        int at = 0;
        while (at < got.size() && at < expected.size() && got.at(at) == expected.at(at))
            ++at;
        return QStringLiteral(
            "%1 characters where %2 were typed, the first difference at %3: \"%4\"")
            .arg(got.size())
            .arg(expected.size())
            .arg(at)
            .arg(got.mid(at, 40));
    };
    QVERIFY2(line->text() == expected, qPrintable(differs(line->text())));
    QVERIFY2(!line->isReadOnly(), "the line that was typed into took no more typing");
    // Nor does it offer to clear what was typed.
    auto *clear = line->findChild<QAction *>("clearValue");
    QVERIFY(clear);
    for (const QToolButton *button : line->findChildren<QToolButton *>())
        QVERIFY2(button->defaultAction() != clear || !button->isVisible(),
            "the line shows its 清除 button");
    QString grabName
        = QStringLiteral("preview-grown-value-") + QString::fromUtf8(QTest::currentDataTag());
    grabName.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9-]+")), QStringLiteral("-"));
    MirvexTest::grabShown(&dialog, grabName);
    QTest::keyClick(line, Qt::Key_Return);
    QTRY_VERIFY2_WITH_TIMEOUT(table->model()->index(0, 1).data().toString() == expected,
        qPrintable(differs(table->model()->index(0, 1).data().toString())), 30000);
}

namespace {

// Presses `keys` into `line` as a person does, the events between keys
// handled; the most characters the line held meanwhile.  Keys: '\b'
// Backspace, '\x7f' Delete, '<' Left, '>' Right, '^' Home, '$' End, '*'
// Ctrl+A; with Shift, '(' Left, ')' Right, '{' Home, '}' End, and with
// Ctrl too '[' Home, ']' End; '#' Ctrl+C, '%' Ctrl+X, '&' Ctrl+V, '~' Ctrl+K,
// '|' Ctrl+U; any other
// character is typed.  A number before a key repeats it.
int pressKeys(QLineEdit *line, const QString &keys)
{
    const struct
    {
        char name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } named[] = {{'\b', Qt::Key_Backspace, Qt::NoModifier},
                 {'\x7f', Qt::Key_Delete, Qt::NoModifier},
                 {'<', Qt::Key_Left, Qt::NoModifier},
                 {'>', Qt::Key_Right, Qt::NoModifier},
                 {'^', Qt::Key_Home, Qt::NoModifier},
                 {'$', Qt::Key_End, Qt::NoModifier},
                 {'*', Qt::Key_A, Qt::ControlModifier},
                 {'(', Qt::Key_Left, Qt::ShiftModifier},
                 {')', Qt::Key_Right, Qt::ShiftModifier},
                 {'{', Qt::Key_Home, Qt::ShiftModifier},
                 {'}', Qt::Key_End, Qt::ShiftModifier},
                 {'[', Qt::Key_Home, Qt::ShiftModifier | Qt::ControlModifier},
                 {']', Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier},
                 {'#', Qt::Key_C, Qt::ControlModifier},
                 {'%', Qt::Key_X, Qt::ControlModifier},
                 {'&', Qt::Key_V, Qt::ControlModifier},
                 {'~', Qt::Key_K, Qt::ControlModifier},
                 {'|', Qt::Key_U, Qt::ControlModifier}};
    int longest = line->text().size();
    int repeat = 0;
    for (const QChar key : keys) {
        if (key.isDigit()) {
            repeat = repeat * 10 + key.digitValue();
            continue;
        }
        for (int i = 0; i < qMax(1, repeat); ++i) {
            bool done = false;
            for (const auto &n : named)
                if (key == QLatin1Char(n.name)) {
                    QTest::keyClick(line, n.key, n.modifiers);
                    done = true;
                }
            if (!done)
                QTest::keyClick(line, key.toLatin1());
            // As between a person's keys.
            QCoreApplication::processEvents();
            longest = qMax(longest, line->text().size());
        }
        repeat = 0;
    }
    return longest;
}

} // namespace

void tst_PreviewDialog::keysIntoALongPastedValue_data()
{
    // Keys: '\b' Backspace, '\x7f' Delete, '<' Left, '>' Right, '^' Home,
    // '$' End, '*' Select All; a number before a key repeats it.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("expected");
    const QString text = pastedText();
    QTest::newRow("typed at its end") << "xy" << text + "xy";
    QTest::newRow("Backspace at its end") << "2\b" << text.chopped(2);
    QTest::newRow("Home, then typed") << "^xy" << "xy" + text;
    QTest::newRow("Left past the part shown, then typed")
        << "6000<!" << text.left(text.size() - 6000) + "!" + text.right(6000);
    QTest::newRow("Home, Right past the part shown, then Delete")
        << "^5000>\x7f" << text.left(5000) + text.mid(5001);
    QTest::newRow("Home, Right, then Backspace back past the part shown")
        << "^5000>5000\b" << text.mid(5000);
    QTest::newRow("Home, End, then typed") << "^$z" << text + "z";
    QTest::newRow("Select All, then typed") << "*n" << "n";
}

// A value of 512 KB pasted into a cell's line was laid out whole on every
// key (a quarter of a second each) and painted whole at every blink of the
// cursor.  The line holds the part around its cursor, and every key does
// to the value what it does to a short one.
void tst_PreviewDialog::keysIntoALongPastedValue()
{
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    Table t;
    t.add(0, "v");
    PreviewSourceSelectDialog dialog(nullptr, m_template, t.fields);
    QTableView *table = focusFirstValue(dialog);
    QVERIFY2(table, "the dialog did not come up active with its table");
    QTest::keyClick(table, Qt::Key_F2);
    auto *line = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(line);
    QApplication::clipboard()->setText(pastedText());
    QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
    QCoreApplication::processEvents();
    int longest = line->text().size();
    QVERIFY2(longest <= 2 * MXValueLine::editableLength,
             qPrintable(QStringLiteral("the pasted line holds %1 characters to lay out on a key").arg(longest)));
    longest = qMax(longest, pressKeys(line, keys));
    const QString value = MXValueLine::value(line);
    QVERIFY2(value == expected, qPrintable(firstDifference(value, expected)));
    QVERIFY2(longest <= 2 * MXValueLine::editableLength,
             qPrintable(QStringLiteral("the line held %1 characters to lay out on a key").arg(longest)));
    QString grabName = QStringLiteral("preview-pasted-512k-") + QString::fromUtf8(QTest::currentDataTag());
    grabName.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9-]+")), QStringLiteral("-"));
    MirvexTest::grabShown(&dialog, grabName);
    QTest::keyClick(line, Qt::Key_Return);
    QTRY_VERIFY2_WITH_TIMEOUT(table->model()->index(0, 1).data().toString() == expected,
        qPrintable(firstDifference(table->model()->index(0, 1).data().toString(), expected)), 30000);
}

namespace {

// A value line of its own holding the part around its cursor of `text`
// pasted into it, shown active with the keys.  Offscreen, a menu shown
// activates as a window (X does not), and a table closes its editor on
// that.
struct PastedLine
{
    QWidget window;
    QLineEdit *line = nullptr;

    // A failure message, or empty.
    QString open(const QString &text)
    {
        line = MXValueLine::create(&window);
        line->setGeometry(10, 10, 380, 30);
        window.resize(400, 50);
        // Away from the screen's edges, which stop the pointer.
        window.move(200, 200);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window, 30000))
            return QStringLiteral("the line's window was not shown");
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        line->setFocus();
        QApplication::clipboard()->setText(text);
        QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
        QCoreApplication::processEvents();
        if (line->text().size() >= text.size())
            return QStringLiteral("the pasted line holds the whole value: no part to try");
        return QString();
    }
    // Where the line's cursor is in its value.
    int cursor() const { return line->property("valueBefore").toString().size() + line->cursorPosition(); }
};

} // namespace

void tst_PreviewDialog::menuOfALongPastedValue_data()
{
    // What is done in the line after the paste: "menu" the line's own
    // menu, "keys" Ctrl+A or Ctrl+C, "part" a part of what the line holds
    // selected; then what is expected on the clipboard, or in the cell
    // after a key typed ("n").
    QTest::addColumn<QString>("select");
    QTest::addColumn<QString>("then");
    QTest::addColumn<QString>("expected");
    const QString text = pastedText();
    QTest::newRow("menu Select All, menu Copy") << "menu" << "menu Copy" << text;
    QTest::newRow("menu Select All, Ctrl+C") << "menu" << "keys" << text;
    QTest::newRow("Ctrl+A, menu Copy") << "keys" << "menu Copy" << text;
    QTest::newRow("menu Select All, then typed") << "menu" << "typed" << "n";
    QTest::newRow("a part selected, menu Copy") << "part" << "menu Copy" << QString();
}

namespace {

// Opens `line`'s own menu and triggers its action whose text starts with
// `name` (the toolkit's untranslated texts); a failure message, or empty.
QString useMenu(QLineEdit *line, const QString &name)
{
    const QPoint at = line->rect().center();
    QContextMenuEvent ask(QContextMenuEvent::Mouse, at, line->mapToGlobal(at));
    QApplication::sendEvent(line, &ask);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu)
        return QStringLiteral("the line opened no menu");
    QAction *chosen = nullptr;
    QStringList offered;
    for (QAction *action : menu->actions()) {
        offered << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (greyed)"));
        if (action->text().remove(QLatin1Char('&')).startsWith(name))
            chosen = action;
    }
    if (!chosen || !chosen->isEnabled()) {
        menu->close();
        return QStringLiteral("the line's menu has no %1 to use: %2").arg(name, offered.join(", "));
    }
    chosen->trigger();
    menu->close();
    return QString();
}

} // namespace

// A line holding the part around its cursor of a value of 512 KB pasted
// into it: its menu's Select All selected the part, and a Copy after it
// gave the part for the value (Ctrl+A selected the whole value).  Select
// All, by key or menu, selects the whole value and a Copy copies all of
// it; a part selected and copied is that part.
void tst_PreviewDialog::menuOfALongPastedValue()
{
    QFETCH(QString, select);
    QFETCH(QString, then);
    QFETCH(QString, expected);
    const QString text = pastedText();
    PastedLine pasted;
    const QString fault = pasted.open(text);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QLineEdit *line = pasted.line;
    if (select == QLatin1String("menu")) {
        const QString fault = useMenu(line, QStringLiteral("Select All"));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    } else if (select == QLatin1String("keys")) {
        QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
    } else {
        // At the end of the value, the line holds its last part.
        line->setSelection(line->text().size() - 30, 20);
        expected = text.mid(text.size() - 30, 20);
    }
    QCoreApplication::processEvents();
    if (then == QLatin1String("typed")) {
        QTest::keyClick(line, 'n');
        QCoreApplication::processEvents();
        const QString value = MXValueLine::value(line);
        QVERIFY2(value == expected, qPrintable(firstDifference(value, expected)));
        return;
    }
    const QString before = QStringLiteral("nothing copied yet");
    QApplication::clipboard()->setText(before);
    if (then == QLatin1String("keys")) {
        QTest::keyClick(line, Qt::Key_C, Qt::ControlModifier);
    } else {
        const QString fault = useMenu(line, QStringLiteral("Copy"));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
    QTRY_VERIFY2_WITH_TIMEOUT(QApplication::clipboard()->text() != before, "nothing was copied", 30000);
    const QString copied = QApplication::clipboard()->text();
    QVERIFY2(copied == expected, qPrintable(QStringLiteral("the copy after %1 gave %2")
                                                .arg(QString::fromUtf8(QTest::currentDataTag()),
                                                     firstDifference(copied, expected))));
    // The value stays what was pasted.
    const QString value = MXValueLine::value(line);
    QVERIFY2(value == text, qPrintable(firstDifference(value, text)));
}

void tst_PreviewDialog::selectionInALongPastedValue_data()
{
    // Keys as pressKeys reads them, pressed once the value is pasted (the
    // cursor at its end); then the line's menu action named, if any; what
    // is expected on the clipboard (unlooked at when null) and in the
    // line's value.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("copied");
    QTest::addColumn<QString>("expected");
    const QString text = pastedText();
    const int size = text.size();
    const QString none;
    QTest::newRow("Shift+End from the middle, Ctrl+C") << "^100>}#" << none << text.mid(100) << text;
    QTest::newRow("Shift+Home from the middle, Ctrl+C") << "100<{#" << none << text.left(size - 100) << text;
    QTest::newRow("Ctrl+Shift+End from the middle, Ctrl+C") << "^100>]#" << none << text.mid(100) << text;
    QTest::newRow("Ctrl+Shift+Home from the middle, Ctrl+C") << "100<[#" << none << text.left(size - 100) << text;
    QTest::newRow("Shift+End, Ctrl+X") << "^100>}%" << none << text.mid(100) << text.left(100);
    QTest::newRow("Shift+Home, Ctrl+X") << "100<{%" << none << text.left(size - 100) << text.right(100);
    QTest::newRow("Shift+End, then typed") << "^100>}n" << none << none << text.left(100) + "n";
    QTest::newRow("Shift+End, Backspace") << "^100>}\b" << none << none << text.left(100);
    QTest::newRow("Shift+Home, Delete") << "100<{\x7f" << none << none << text.right(100);
    QTest::newRow("Shift+End, Ctrl+V") << "^100>}&" << none << none << text.left(100) + QStringLiteral("粘贴 No. 9");
    QTest::newRow("Shift+End, then Shift+Home back past where it began")
        << "^1000>}{#" << none << text.left(1000) << text;
    QTest::newRow("Shift+End, then Shift+Left") << "^100>}300(#" << none << text.mid(100, size - 400) << text;
    QTest::newRow("Shift+Right past the part held") << "^50>400)#" << none << text.mid(50, 400) << text;
    QTest::newRow("Shift+Left past the part held") << "300(#" << none << text.right(300) << text;
    QTest::newRow("Shift+Right within the part held") << "^100>10)#" << none << text.mid(100, 10) << text;
    QTest::newRow("Shift+End, menu Copy") << "^100>}" << "Copy" << text.mid(100) << text;
    QTest::newRow("Shift+End, menu Cut") << "^100>}" << "Cut" << text.mid(100) << text.left(100);
    QTest::newRow("Shift+End, menu Delete") << "^100>}" << "Delete" << none << text.left(100);
    QTest::newRow("Shift+End, menu Paste") << "^100>}" << "Paste" << none
                                           << text.left(100) + QStringLiteral("粘贴 No. 9");
    // The keys that delete to the line's end and the whole line, where the
    // platform's keys have them (X11's).
    QTest::newRow("Ctrl+K from the middle") << "^100>~" << none << text.mid(100) << text.left(100);
    QTest::newRow("Ctrl+K from the middle, then typed") << "^100>~n" << none << text.mid(100)
                                                       << text.left(100) + "n";
    QTest::newRow("Ctrl+U at the end") << "|" << none << text << QString("");
}

// Shift+End, Shift+Home and Shift with an arrow in a line holding the part
// around its cursor of a value of 512 KB selected within that part only,
// and a copy, a cut, a delete key or a key typed after them acted on the
// part rather than on what was selected.  They select in the whole value,
// and what follows acts on that selection, as in a short line.
void tst_PreviewDialog::selectionInALongPastedValue()
{
    QFETCH(QString, keys);
    QFETCH(QString, menu);
    QFETCH(QString, copied);
    QFETCH(QString, expected);
    if (keys.contains(QLatin1Char('~')) && QKeySequence::keyBindings(QKeySequence::DeleteEndOfLine).isEmpty())
        QSKIP("this platform's keys delete to no line's end (tst_previewdialog_xdisplay runs the row on X)");
    if (keys.contains(QLatin1Char('|')) && QKeySequence::keyBindings(QKeySequence::DeleteCompleteLine).isEmpty())
        QSKIP("this platform's keys delete no whole line (tst_previewdialog_xdisplay runs the row on X)");
    const QString text = pastedText();
    PastedLine pasted;
    const QString fault = pasted.open(text);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QLineEdit *line = pasted.line;
    const QString put = QStringLiteral("粘贴 No. 9");
    const QString before = QStringLiteral("nothing copied yet");
    QApplication::clipboard()->setText(keys.contains(QLatin1Char('&')) || menu == QLatin1String("Paste") ? put : before);
    int longest = pressKeys(line, keys);
    if (!menu.isEmpty()) {
        const QString refused = useMenu(line, menu);
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        QCoreApplication::processEvents();
        longest = qMax(longest, line->text().size());
    }
    if (!copied.isNull()) {
        const QString got = QApplication::clipboard()->text();
        QVERIFY2(got != before, "nothing was copied");
        QVERIFY2(got == copied, qPrintable(QStringLiteral("the copy gave %1").arg(firstDifference(got, copied))));
    }
    const QString value = MXValueLine::value(line);
    QVERIFY2(value == expected, qPrintable(QStringLiteral("the value is %1").arg(firstDifference(value, expected))));
    QVERIFY2(longest <= 2 * MXValueLine::editableLength,
             qPrintable(QStringLiteral("the line held %1 characters to lay out on a key").arg(longest)));
}

void tst_PreviewDialog::arrowAfterASelectionPastThePart()
{
    // A short line shows where an arrow without Shift leaves the cursor
    // after a selection: at the selection's start (the keys of X11 and
    // GNOME) or a character back from its cursor (Windows').
    QLineEdit shortLine;
    shortLine.setText(QStringLiteral("0123456789"));
    shortLine.setCursorPosition(2);
    QTest::keyClick(&shortLine, Qt::Key_End, Qt::ShiftModifier);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&shortLine, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(&shortLine, Qt::Key_Left);
    const bool atStart = shortLine.cursorPosition() == 2;
    QVERIFY2(atStart || shortLine.cursorPosition() == 6,
             qPrintable(QStringLiteral("a short line's Left left it at %1").arg(shortLine.cursorPosition())));
    // The same keys in a line holding a part of a long value, the
    // selection begun at 100 and reaching 300 from its end.
    const QString text = pastedText();
    PastedLine pasted;
    const QString fault = pasted.open(text);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    pressKeys(pasted.line, QStringLiteral("^100>}300(<n"));
    const int at = atStart ? 100 : text.size() - 301;
    const QString expected = text.left(at) + "n" + text.mid(at);
    const QString value = MXValueLine::value(pasted.line);
    QVERIFY2(value == expected,
             qPrintable(QStringLiteral("after Shift+End, Shift+Left, Left and a key typed, the value is %1")
                            .arg(firstDifference(value, expected))));
}

void tst_PreviewDialog::selectingKeysFillTheSelectionClipboard_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("selected");
    const QString text = pastedText();
    QTest::newRow("Shift+End from the middle") << "^100>}" << text.mid(100);
    QTest::newRow("Shift+Home from the middle") << "100<{" << text.left(text.size() - 100);
    QTest::newRow("Ctrl+Shift+Home from the end") << "[" << text;
    QTest::newRow("Shift+Left past the part held") << "300(" << text.right(300);
}

// A key that selects puts the selection in the selection clipboard, for a
// middle click elsewhere: Shift+End and Shift+Home in a line holding a
// part of a long pasted value put nothing there.
void tst_PreviewDialog::selectingKeysFillTheSelectionClipboard()
{
    QFETCH(QString, keys);
    QFETCH(QString, selected);
    if (!QApplication::clipboard()->supportsSelection())
        QSKIP("this display has no selection clipboard (tst_previewdialog_xdisplay runs these rows on an X display)");
    PastedLine pasted;
    const QString fault = pasted.open(pastedText());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QApplication::clipboard()->setText(QStringLiteral("nothing selected yet"), QClipboard::Selection);
    pressKeys(pasted.line, keys);
    QCoreApplication::processEvents();
    const QString got = QApplication::clipboard()->text(QClipboard::Selection);
    QVERIFY2(got == selected, qPrintable(QStringLiteral("the selection clipboard holds %1")
                                             .arg(firstDifference(got, selected))));
}

// A triple click selects all a line holds: in a line holding the part
// around its cursor of a value of 512 KB it selected that part, and a copy
// gave 256 characters of the value.  It selects the whole value, as Select
// All does.
void tst_PreviewDialog::tripleClickSelectsTheWholeValue()
{
    const QString text = pastedText();
    PastedLine pasted;
    const QString fault = pasted.open(text);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QLineEdit *line = pasted.line;
    pressKeys(line, QStringLiteral("^300>"));
    const QPoint at(line->width() / 2, line->height() / 2);
    QApplication::clipboard()->setText(QStringLiteral("nothing copied yet"));
    // The three presses as one gesture: the line's own timer, which ends a
    // triple click's time, runs only from the event loop.
    QTest::mouseDClick(line, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseClick(line, Qt::LeftButton, Qt::NoModifier, at);
    QCoreApplication::processEvents();
    QVERIFY2(line->hasSelectedText(), "the triple click selected nothing");
    pressKeys(line, QStringLiteral("#"));
    const QString got = QApplication::clipboard()->text();
    QVERIFY2(got == text, qPrintable(QStringLiteral("the copy after a triple click gave %1")
                                         .arg(firstDifference(got, text))));
    QCOMPARE(MXValueLine::value(line).size(), text.size());
}

void tst_PreviewDialog::dragSelectsInALongPastedValue_data()
{
    QTest::addColumn<bool>("rightwards");
    QTest::newRow("rightwards from the value's start") << true;
    QTest::newRow("leftwards from the value's end") << false;
}

// A drag in a line holding the part around its cursor of a value of 512
// KB stopped at the end of that part: what lay beyond could not be
// selected with the mouse.  A drag past the line's edge goes on through
// the value, and a copy and a cut after it act on what it selected.  On
// an X display (tst_previewdialog_xdisplay) the X server's pointer drags,
// and the selection clipboard gets the value's characters too.
void tst_PreviewDialog::dragSelectsInALongPastedValue()
{
    QFETCH(bool, rightwards);
    const QString text = pastedText();
    PastedLine pasted;
    const QString fault = pasted.open(text);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QLineEdit *line = pasted.line;
    pressKeys(line, rightwards ? QStringLiteral("^") : QStringLiteral("$"));
    QCoreApplication::processEvents();

    // The pointer's press, moves and release reach the line.
    struct Seen : QObject
    {
        int events[3] = {0, 0, 0};
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::MouseButtonPress)
                ++events[0];
            else if (event->type() == QEvent::MouseMove)
                ++events[1];
            else if (event->type() == QEvent::MouseButtonRelease)
                ++events[2];
            return false;
        }
    } seen;
    line->installEventFilter(&seen);
    const bool onX = MirvexTest::onXDisplay();
    // 0 press, 1 move, 2 release: by the X server's pointer, or offscreen
    // as the platform delivers them to the line holding the mouse.
    const auto pointer = [&](int what, QPoint at) {
        const int count = seen.events[what];
        if (onX) {
            const uint8_t types[3] = {XCB_BUTTON_PRESS, XCB_MOTION_NOTIFY, XCB_BUTTON_RELEASE};
            if (!MirvexTest::pointerOnXScreen(types[what], line->mapToGlobal(at)))
                return QStringLiteral("the X server refused the pointer");
        } else {
            const QEvent::Type types[3] = {QEvent::MouseButtonPress, QEvent::MouseMove, QEvent::MouseButtonRelease};
            QMouseEvent event(types[what], at, line->mapToGlobal(at), what == 1 ? Qt::NoButton : Qt::LeftButton,
                              what == 2 ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(line, &event);
        }
        if (!QTest::qWaitFor([&]() { return seen.events[what] > count; }, 30000))
            return QStringLiteral("the pointer's %1 never reached the line")
                .arg(QStringList{"press", "move", "release"}.at(what));
        // The line follows its cursor and paints before the next move.
        QCoreApplication::processEvents();
        return QString();
    };
    const int y = line->height() / 2;
    const QPoint start(rightwards ? 40 : line->width() - 40, y);
    QPoint at = start;
    // A row that fails with the button down lets it go: the next press
    // of a button held down is no press.
    bool released = false;
    const auto letGo = qScopeGuard([&]() {
        if (onX && !released)
            MirvexTest::pointerOnXScreen(XCB_BUTTON_RELEASE, line->mapToGlobal(at));
    });
    QString failed = pointer(0, start);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    const int from = pasted.cursor();
    const int goal = 700;
    int reached = from;
    int still = 0;
    for (int move = 0; qAbs(reached - from) < goal; ++move) {
        at = QPoint(rightwards ? line->width() + 30 + move % 2 : -30 - move % 2, y);
        failed = pointer(1, at);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const int now = pasted.cursor();
        still = now == reached ? still + 1 : 0;
        reached = now;
        QVERIFY2(still < 20,
                 qPrintable(QStringLiteral("the drag from character %1 stopped at character %2 of %3, the end of "
                                           "the part the line holds there (%4 characters): nothing past it could "
                                           "be selected")
                                .arg(from)
                                .arg(reached)
                                .arg(text.size())
                                .arg(line->text().size())));
    }
    failed = pointer(2, at);
    released = true;
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    const int low = qMin(from, reached);
    const QString selected = text.mid(low, qAbs(reached - from));
    if (QApplication::clipboard()->supportsSelection()) {
        QTRY_VERIFY2_WITH_TIMEOUT(QApplication::clipboard()->text(QClipboard::Selection) == selected,
            qPrintable(QStringLiteral("the selection clipboard holds %1")
                           .arg(firstDifference(QApplication::clipboard()->text(QClipboard::Selection), selected))),
            30000);
    }
    QApplication::clipboard()->setText(QStringLiteral("nothing copied yet"));
    pressKeys(line, QStringLiteral("#"));
    QString copied = QApplication::clipboard()->text();
    QVERIFY2(copied == selected, qPrintable(QStringLiteral("the copy after the drag gave %1")
                                                .arg(firstDifference(copied, selected))));
    pressKeys(line, QStringLiteral("%"));
    copied = QApplication::clipboard()->text();
    QVERIFY2(copied == selected, qPrintable(QStringLiteral("the cut after the drag gave %1")
                                                .arg(firstDifference(copied, selected))));
    const QString left = text.left(low) + text.mid(low + selected.size());
    const QString value = MXValueLine::value(line);
    QVERIFY2(value == left, qPrintable(QStringLiteral("the value after the cut is %1").arg(firstDifference(value, left))));
}

void tst_PreviewDialog::typedIntoPictureAndCodeCells()
{
    Table t;
    t.add(3, "photo");
    FieldItem *code = t.add(6, "code");
    code->setProperty("Generator", 1);
    code->setProperty("Text", QStringLiteral("起始"));
    PreviewSourceSelectDialog dialog(nullptr, m_template, t.fields);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *table = dialog.findChild<QTableView *>("fieldDataList");
    QVERIFY(table);
    // Rows by name: "code", then "photo".  A QR code's text shows as text.
    MX_COMPARE_TEXT(table->model()->index(0, 1).data().toString(), QStringLiteral("起始"));
    const QString png = ModalWatch::pngValue(QImage(2, 2, QImage::Format_RGB32));
    const QList<QPair<int, QString>> typed{{0, QStringLiteral("Mirvex 2021")}, {1, png.left(40)}};
    for (const auto &cell : typed) {
        table->setFocus();
        table->setCurrentIndex(table->model()->index(cell.first, 1));
        // The first key opens the cell's editor; the rest go where the
        // keyboard focus then is, as a user's keys do.
        QTest::keyClick(table, cell.second.at(0).toLatin1());
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus && focus != table);
        QTest::keyClicks(focus, cell.second.mid(1));
        QTest::keyClick(focus, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(table->model()->index(cell.first, 1).data().toString(), cell.second, 30000);
    }
    auto *model = qobject_cast<FieldDataListModel *>(table->model());
    QVERIFY(model);
    const QList<QPair<QString, QString>> rows = model->rows();
    QCOMPARE(rows.first().first, QStringLiteral("code"));
    QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(rows.first().second.toLatin1())), QStringLiteral("Mirvex 2021"));
    QCOMPARE(rows.last().second, png.left(40));
}

void tst_PreviewDialog::codeDataDialogKeepsTheText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fits");
    QTest::newRow("as many bytes as a code holds") << QString(FieldQrCode::maxBytes, QLatin1Char('a')) << true;
    QTest::newRow("a byte more than a code holds") << QString(FieldQrCode::maxBytes + 1, QLatin1Char('a')) << false;
    QTest::newRow("text of 40,000 characters") << QStringLiteral("合同 No. 12 ").repeated(4000) << false;
    QTest::newRow("text of 40,000 characters beyond the plane") << QStringLiteral("𠀀").repeated(20000) << false;
}

// A generated QR code's 数据 dialog opened on its cell's text and closed
// with OK, nothing typed: the cell keeps the text whole (the toolkit's line
// cut it to 32,767 characters).  A text more than a code holds is kept
// too, and the dialog says so, with the number that the encoder refuses
// beyond.
void tst_PreviewDialog::codeDataDialogKeepsTheText()
{
    QFETCH(QString, text);
    QFETCH(bool, fits);
    const QByteArray bytes = text.toUtf8();
    QVector<bool> dark;
    int width = 0;
    bool tooLong = false;
    QCOMPARE(FieldQrCode::encode(bytes, &dark, &width, &tooLong), fits);
    QCOMPARE(tooLong, !fits);
    Table t;
    FieldItem *code = t.add(6, "code");
    code->setProperty("Generator", 1);
    code->setProperty("Text", text);
    OpenCell open(t.fields);
    QVERIFY(open.editor);
    QPushButton *button = nullptr;
    for (QPushButton *candidate : open.editor->findChildren<QPushButton *>())
        if (candidate->text() == QStringLiteral("数据"))
            button = candidate;
    QVERIFY2(button, "the generated code's cell has no 数据 button");
    QString label;
    bool answered = false;
    ModalWatch::whenModal<QInputDialog>([&](QInputDialog *dialog) {
        label = dialog->labelText();
        QString grabName = QStringLiteral("code-data-dialog-") + QString::fromUtf8(QTest::currentDataTag());
        grabName.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9-]+")), QStringLiteral("-"));
        MirvexTest::grabShown(dialog, grabName);
        if (auto *buttons = dialog->findChild<QDialogButtonBox *>())
            if (QPushButton *ok = buttons->button(QDialogButtonBox::Ok)) {
                answered = true;
                ok->click();
                return;
            }
        dialog->reject();
    });
    button->click();
    QVERIFY2(answered, "the data dialog has no OK button");
    open.delegate.setModelData(open.editor, &open.model, open.cell);
    const QString kept = open.cell.data().toString();
    QVERIFY2(kept == text, qPrintable(QStringLiteral("the cell holds %1 characters after OK, not the %2 it had")
                                          .arg(kept.size())
                                          .arg(text.size())));
    QCOMPARE(QByteArray::fromBase64(open.model.rows().first().second.toLatin1()), bytes);
    if (fits) {
        MX_COMPARE_TEXT(label, QStringLiteral("数据:"));
    } else {
        QVERIFY2(label.contains(QString::number(bytes.size())) && label.contains(QString::number(FieldQrCode::maxBytes)),
                 qPrintable(QStringLiteral("the dialog does not say that %1 bytes are more than a code's %2: \"%3\"")
                                .arg(bytes.size())
                                .arg(FieldQrCode::maxBytes)
                                .arg(label)));
    }
}

void tst_PreviewDialog::refusesPicturesThatAreNone_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("typed text") << "我的照片" << "DataRef[photo]的值不是图片！";
    QTest::newRow("Base64 of no picture") << "aGVsbG8gd29ybGQ=" << "DataRef[photo]的值不是图片！";
    QTest::newRow("no Base64") << "a*b" << "DataRef[photo]的值不是图片！";
    QTest::newRow("a picture") << ModalWatch::pngValue(QImage(2, 2, QImage::Format_RGB32)) << QString();
    QTest::newRow("empty") << QString() << QString();
}

// A picture cell that holds no picture is named before anything runs; an
// empty one fills nothing.
void tst_PreviewDialog::refusesPicturesThatAreNone()
{
    QFETCH(QString, value);
    QFETCH(QString, message);
    Table t;
    t.add(0, "name", "x");
    t.add(3, "photo", value);
    PreviewSourceSelectDialog dialog(nullptr, m_template, t.fields);
    OvlGeneratorLibrary::setPath(STUBOVL_DIR "/stubovl_copy0.so");
    MX_COMPARE_TEXTS(runOk(dialog), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(dialog.previewPath().isEmpty(), !message.isEmpty());
    if (!message.isEmpty())
        QCOMPARE(dialog.result(), 0);
    else
        QVERIFY(QFile::remove(dialog.previewPath()));
}

namespace {

// Answers the save chooser with `chosen`, and yes to its question about
// replacing a file.  The name goes straight into the name box:
// QFileDialog::selectFile leaves the box alone once it has the focus, and
// when the dialog gets it depends on the machine.
void answerSaveChooser(QTimer &answer, const QString &chosen)
{
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [chosen]() {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *files = qobject_cast<QFileDialog *>(modal)) {
            files->setDirectory(QFileInfo(chosen).path());
            if (auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(QFileInfo(chosen).fileName());
            else
                files->selectFile(chosen);
            QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
        } else if (auto *question = qobject_cast<QMessageBox *>(modal)) {
            if (QAbstractButton *yes = question->button(QMessageBox::Yes))
                QMetaObject::invokeMethod(yes, "click", Qt::QueuedConnection);
        }
    });
    answer.start();
}

} // namespace

void tst_PreviewDialog::exportThatFailsSaysSo()
{
    // The chosen file opens but takes few bytes: a disc that is full, made
    // by a limit on the size of files this process writes.
    const QString chosen = m_dir.filePath("full.xml");
    Table t;
    t.add(0, "name", "张三");
    PreviewSourceSelectDialog dialog(nullptr, m_template, t.fields);
    QTimer answer;
    answerSaveChooser(answer, chosen);
    BoxAnswerer boxes;
    struct rlimit before;
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit small = before;
    small.rlim_cur = 16;
    const sighandler_t kept = ::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QMetaObject::invokeMethod(&dialog, "on_dlgExport_clicked");
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, kept);
    MX_COMPARE_TEXTS(boxes.take(), QStringList{"文件导出失败！"});
    QFile::remove(chosen);
}

void tst_PreviewDialog::exportOntoNoFileIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to a FIFO") << "link to fifo";
    QTest::newRow("character device") << "device";
}

// A FIFO chosen as the data file held the dialog until something read it;
// a device swallowed the data and the dialog said it was exported.  Both
// are refused at once, and the FIFO stays a FIFO.
void tst_PreviewDialog::exportOntoNoFileIsRefused()
{
    QFETCH(QString, kind);
    QString chosen = m_dir.filePath("export-" + QString(kind).replace(' ', '-') + ".xml");
    QString fifo;
    if (kind == QLatin1String("device")) {
        QString why;
        const QString device = MirvexTest::characterDevice(m_dir.path(), &why);
        if (device.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY(QFile::link(device, chosen));
    } else {
        fifo = kind == QLatin1String("fifo") ? chosen : chosen + ".fifo";
        QVERIFY(MirvexTest::makeFifo(fifo));
        if (fifo != chosen)
            QVERIFY(QFile::link(fifo, chosen));
    }
    Table t;
    t.add(0, "name", "张三");
    PreviewSourceSelectDialog dialog(nullptr, m_template, t.fields);
    QTimer answer;
    answerSaveChooser(answer, chosen);
    BoxAnswerer boxes;
    {
        MirvexTest::FifoDrain rescue(fifo.isEmpty() ? QStringList() : QStringList{fifo}, std::chrono::seconds(60));
        QMetaObject::invokeMethod(&dialog, "on_dlgExport_clicked");
        QVERIFY2(!rescue.rescued(), "the export waited on the FIFO until it was read");
    }
    MX_COMPARE_TEXTS(boxes.take(), QStringList{"文件打开失败！\n" + chosen + ": 不是普通文件"});
    if (!fifo.isEmpty()) {
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(fifo).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
    }
}

void tst_PreviewDialog::exportWritesTheDataFile()
{
    Table t;
    t.add(0, "name", "张三");
    PreviewSourceSelectDialog dialog(nullptr, m_template, t.fields);
    const QString chosen = m_dir.filePath("data");
    QTimer answer;
    answerSaveChooser(answer, chosen);
    BoxAnswerer boxes;
    QMetaObject::invokeMethod(&dialog, "on_dlgExport_clicked");
    MX_COMPARE_TEXTS(boxes.take(), QStringList{"文件导出成功！"});
    QDomDocument doc;
    QCOMPARE(PreviewData::readFile(chosen + ".xml", &doc), PreviewData::FileRead);
    const QDomElement page = doc.documentElement().firstChildElement("Page");
    QCOMPARE(page.attribute("pageID"), QStringLiteral("1"));
    MX_COMPARE_TEXT(page.firstChildElement("name").text(), QStringLiteral("张三"));
}

void tst_PreviewDialog::dataFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong root") << QByteArray("<Other><Page pageID=\"1\"/></Other>") << qint64(0)
                                << "不是有效的Orvanta模板制作器数据文件！";
    QTest::newRow("broken") << QByteArray("<OrvantaOfdDesigner><Page>") << qint64(0) << "载入数据文件失败！";
    QTest::newRow("over 256 MiB") << QByteArray("<OrvantaOfdDesigner/>") << PreviewData::maxDataFileBytes + 1
                                  << "载入数据文件失败！";
}

void tst_PreviewDialog::dataFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, size);
    QFETCH(QString, message);
    const QString path = m_dir.filePath("data-file.xml");
    QVERIFY(MirvexTest::writeFile(path, bytes));
    if (size) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(size)); // sparse: no real bytes written
    }
    Table t;
    t.add(0, "name", "x");
    PreviewSourceSelectDialog dialog(nullptr, m_template, t.fields);
    dialog.findChild<QRadioButton *>("fromFile")->setChecked(true);
    dialog.findChild<QLineEdit *>("selectFilename")->setText(path);
    OvlGeneratorLibrary::setPath(STUBOVL_DIR "/stubovl_copy0.so");
    MX_COMPARE_TEXTS(runOk(dialog), QStringList{message});
    QFile::remove(path);
}

void tst_PreviewDialog::filesThatAreNoFilesAreNotRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to a FIFO") << "link to fifo";
    QTest::newRow("endless device") << "zero";
    QTest::newRow("folder") << "folder";
}

// A data file, a picture or a document chosen in the table that is a FIFO
// held the designer for good; a device such as /dev/zero was read to the
// limit (256 MiB of data, 64 MiB of a document).  Each is refused at once
// without being read: the data file with its reason.
void tst_PreviewDialog::filesThatAreNoFilesAreNotRead()
{
    QFETCH(QString, kind);
    const QString path = m_dir.filePath("chosen-" + QString(kind).replace(' ', '-'));
    QString fifo;
    QString why;
    const bool placed = MirvexTest::placeNoFile(kind, path, &fifo, &why);
    if (!why.isEmpty())
        QSKIP(qPrintable(why));
    QVERIFY(placed);
    const QStringList fifos = fifo.isEmpty() ? QStringList() : QStringList{fifo};
    {
        MirvexTest::FifoRescue rescue(fifos, std::chrono::seconds(60));
        QDomDocument doc;
        QCOMPARE(PreviewData::readFile(path, &doc), PreviewData::FileNotRegular);
        QCOMPARE(FieldDataDelegate::fileValue(3, path), QString());
        QCOMPARE(FieldDataDelegate::fileValue(5, path), QString());
        QVERIFY2(!rescue.rescued(), "a read waited on the FIFO until it was given a writer");
    }
    Table t;
    t.add(0, "name", "x");
    PreviewSourceSelectDialog dialog(nullptr, m_template, t.fields);
    dialog.findChild<QRadioButton *>("fromFile")->setChecked(true);
    dialog.findChild<QLineEdit *>("selectFilename")->setText(path);
    OvlGeneratorLibrary::setPath(STUBOVL_DIR "/stubovl_copy0.so");
    MirvexTest::FifoRescue rescue(fifos, std::chrono::seconds(60));
    MX_COMPARE_TEXTS(runOk(dialog), QStringList{"载入数据文件失败！\n" + path + ": 不是普通文件"});
    QVERIFY(dialog.previewPath().isEmpty());
    QVERIFY(!rescue.rescued());
}

void tst_PreviewDialog::generatorContract_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("message");
    const QString dir = STUBOVL_DIR;
    QTest::newRow("0 without the file") << dir + "/stubovl_nofile0.so" << "生成预览文件失败[0]！";
    QTest::newRow("3") << dir + "/stubovl_three.so" << "生成预览文件失败[3]！";
    QTest::newRow("4 names the value") << dir + "/stubovl_four.so" << "生成预览文件失败[4]！\nDataRef[photo]的值无法绘制！";
    QTest::newRow("no function") << dir + "/stubovl_nosymbol.so"
                                 << QString("库[%1]解析ovl_generate_ofd函数失败！").arg(dir + "/stubovl_nosymbol.so");
    const QString missing = m_dir.filePath("missing/libovl.so");
    QTest::newRow("no library") << missing << QString("载入OFD生成库[%1]失败！").arg(missing);
    // A copy others may change is refused before it is loaded.
    QDir().mkpath(m_dir.filePath("writable"));
    const QString writable = m_dir.filePath("writable/libovl.so");
    QFile::copy(dir + "/stubovl_copy0.so", writable);
    ::chmod(QFile::encodeName(writable).constData(), 0775);
    QTest::newRow("group-writable library") << writable << QString("载入OFD生成库[%1]失败！").arg(writable);
}

void tst_PreviewDialog::generatorContract()
{
    QFETCH(QString, library);
    QFETCH(QString, message);
    Table t;
    t.add(0, "name", "x");
    PreviewSourceSelectDialog dialog(nullptr, m_template, t.fields);
    OvlGeneratorLibrary::setPath(library);
    MX_COMPARE_TEXTS(runOk(dialog), QStringList{message});
    QVERIFY(dialog.previewPath().isEmpty());
    QCOMPARE(dialog.result(), 0);
}

// The generator stops at the first value it cannot draw: the message named
// q1 alone while q3 and q4 were too long for a code as well.  It names
// every one, in the template's order, with the program's generator.
void tst_PreviewDialog::everyCodeTooLongIsNamed()
{
    const QString templ = m_dir.filePath(QStringLiteral("codes.ofd"));
    const QStringList names{"q1", "q2", "q3", "q4"};
    const QStringList texts{QStringLiteral("合同 No. 12 ").repeated(4000), QStringLiteral("Mirvex测试"),
                            QString(FieldQrCode::maxBytes + 1, QLatin1Char('a')), QStringLiteral("合").repeated(800)};
    QStringList records;
    Table t;
    for (int i = 0; i < names.size(); ++i) {
        records << OvlTest::record("BarcodeBox", i + 1, names.at(i), QRectF(10, 10 + 45 * i, 40, 40),
                                   "Generator=\"common\"");
        FieldItem *code = t.add(6, names.at(i));
        code->setProperty("Generator", 1);
        code->setProperty("Text", texts.at(i));
    }
    QVERIFY(OvlTest::writeTemplate(templ, records));
    PreviewSourceSelectDialog dialog(nullptr, templ, t.fields);
    OvlGeneratorLibrary::setPath(MIRVEX_BIN_DIR "/libovl.so");
    MX_COMPARE_TEXTS(runOk(dialog), QStringList{QStringLiteral("生成预览文件失败[4]！\nDataRef[q1]的值无法绘制！\n"
                                                               "DataRef[q3]的值无法绘制！\nDataRef[q4]的值无法绘制！")});
    QVERIFY(dialog.previewPath().isEmpty());
}

void tst_PreviewDialog::missingDataFileGivesEmptyData()
{
    Table t;
    t.add(0, "name", "x");
    PreviewSourceSelectDialog dialog(nullptr, m_template, t.fields);
    dialog.findChild<QRadioButton *>("fromFile")->setChecked(true);
    dialog.findChild<QLineEdit *>("selectFilename")->setText(m_dir.filePath("no-such-data.xml"));
    OvlGeneratorLibrary::setPath(STUBOVL_DIR "/stubovl_copy0.so");
    MX_COMPARE_TEXTS(runOk(dialog), QStringList());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(QFile::exists(dialog.previewPath()));
    // Gone again, so that the next preview of this second is the first.
    QVERIFY(QFile::remove(dialog.previewPath()));
}

void tst_PreviewDialog::successWritesToThePrivateFolder()
{
    Table t;
    t.add(0, "name", "x");
    PreviewSourceSelectDialog dialog(nullptr, m_template, t.fields);
    OvlGeneratorLibrary::setPath(STUBOVL_DIR "/stubovl_copy0.so");
    QSignalSpy generated(&dialog, &PreviewSourceSelectDialog::previewGenerated);
    MX_COMPARE_TEXTS(runOk(dialog), QStringList());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const QString out = dialog.previewPath();
    QCOMPARE(generated.size(), 1);
    QCOMPARE(generated.first().first().toString(), out);
    QVERIFY(QFile::exists(out));
    const QFileInfo info(out);
    QCOMPARE(info.absolutePath(), PreviewData::folder());
    QVERIFY(info.absolutePath().startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)));
    QVERIFY(info.fileName().startsWith("模板预览_"));
    QVERIFY(info.fileName().endsWith("_1.ofd"));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(info.absolutePath()).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);
    // A second run in the same second gets a name of its own.
    QVERIFY(PreviewData::nextPath(info.absolutePath()) != out);
}

void tst_PreviewDialog::pruneKeepsTheNewestAndOpenOnes()
{
    QTemporaryDir folder;
    const QDateTime start = QDateTime::currentDateTime().addDays(-1);
    QStringList names;
    for (int i = 0; i < 13; ++i) {
        const QString path = folder.filePath(QString("模板预览_%1_1.ofd").arg(i, 2, 10, QLatin1Char('0')));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
        // The write reaches the file first: a later flush would stamp it now.
        QVERIFY(file.flush());
        QVERIFY(file.setFileTime(start.addSecs(60 * i), QFileDevice::FileModificationTime));
        names << path;
    }
    QVERIFY(MirvexTest::writeFile(folder.filePath("other.ofd"), "kept"));
    PreviewData::prune(folder.path(), 10, [&](const QString &path) { return path == names.at(1); });
    QVERIFY(!QFile::exists(names.at(0)));
    QVERIFY(QFile::exists(names.at(1)));  // open: kept
    QVERIFY(!QFile::exists(names.at(2)));
    for (int i = 3; i < 13; ++i)
        QVERIFY(QFile::exists(names.at(i)));
    QVERIFY(QFile::exists(folder.filePath("other.ofd")));
}

QTEST_MAIN(tst_PreviewDialog)
#include "tst_previewdialog.moc"
