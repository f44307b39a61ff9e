/*
 * Checks the file dialogs' Chinese columns and sidebar, the text rules for filters and suffixes,
 * and the opening of files named by the user. The dialog calls block until closed, so those cases
 * first arm a timer through whenFileDialogRuns(); its callback measures the running dialog, stores
 * the results in locals and rejects it, and the checks follow once the call has returned. The
 * other cases call the functions directly with tables of input. The file cases place FIFOs,
 * devices, folders and links in a temporary folder and look at both the result and what is left
 * there. HOME is moved to a temporary folder before the first case.
 */
#include "MXFileDialog.h"

#include "specialfiles.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>

namespace {

// Calls act with the file dialog once one runs modally.
void whenFileDialogRuns(std::function<void(QFileDialog *)> act)
{
    // Must be called before the dialog is opened: the timer then fires inside the event loop that
    // the blocking call runs. It polls because there is no signal for a dialog created within that
    // call.
    auto *poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, act]() {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        // No modal file dialog yet, so the timer keeps running and looks again 20 ms later.
        if (!dialog)
            return;
        // Stopped before act runs, because act processes events while it waits, and a further tick
        // would call it a second time on the same dialog. The timer is in the middle of its own
        // signal, so it is deleted later.
        poll->stop();
        poll->deleteLater();
        act(dialog);
    });
    poll->start();
}

// The texts of one file's row in the dialog's detail view: name, size,
// kind, date; empty until the folder has been read.
QStringList rowOf(QFileDialog *dialog, const QString &name)
{
    // treeView is the object name inside Qt's own dialog. A desktop's native dialog has no such
    // widget, and the result is then empty.
    auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!view || !view->model())
        return QStringList();
    QAbstractItemModel *model = view->model();
    // The model holds the whole file system; the rows of the folder on show are the children of
    // the view's root index.
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < model->rowCount(root); ++row) {
        if (model->index(row, 0, root).data().toString() != name)
            continue;
        QStringList texts;
        for (int column = 0; column < 4; ++column)
            texts << model->index(row, column, root).data().toString();
        return texts;
    }
    // Also the answer while the folder is still being read, so callers repeat the call until the
    // list is filled.
    return QStringList();
}

} // namespace

class TestFileDialog : public QObject
{
    Q_OBJECT

private slots:
    // A home of the tests' own, named as a user's may be: the dialogs keep
    // their layout and their places there, not in the real home.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir().mkpath(homeFolder()));
        qputenv("HOME", QFile::encodeName(homeFolder()));
        // If this variable were set, Qt would keep its settings there rather than below HOME, and
        // the tests would touch the real user's layout.
        qunsetenv("XDG_CONFIG_HOME");
    }

    void sizesAndDatesInChinese_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("size");
        // The units step by 1024: 500 stays in bytes, 5000 / 1024 = 4.88 KB, and 5000000 / 1048576
        // = 4.77 MB.
        QTest::newRow("bytes") << qint64(500) << QStringLiteral("500 字节");
        QTest::newRow("kilobytes") << qint64(5000) << QStringLiteral("4.88 KB");
        QTest::newRow("megabytes") << qint64(5000000) << QStringLiteral("4.77 MB");
    }

    void sizesAndDatesInChinese()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, size);
        QCOMPARE(MXUtil_chineseDataSize(bytes), size);
    }

    void openDialogShowsChineseColumns_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("open") << "open";
        QTest::newRow("save") << "save";
        QTest::newRow("folder chooser") << "folder";
    }

    void openDialogShowsChineseColumns()
    {
        QFETCH(QString, kind);
        // A folder chooser lists folders only: its row is a folder's, with
        // a date and no size.
        const bool folders = kind == QLatin1String("folder");
        const QString row = folders ? QStringLiteral("reports") : QStringLiteral("report.ofd");
        QTemporaryDir dir;
        const QDateTime stamp(QDate(2024, 5, 1), QTime(9, 5));
        if (folders) {
            QVERIFY(QDir(dir.path()).mkdir(row));
            // QFile cannot open a folder for writing to set its time, so the system call does it.
            // Both entries, access and modification, get the same second.
            const struct timespec times[2] = {{time_t(stamp.toSecsSinceEpoch()), 0},
                                              {time_t(stamp.toSecsSinceEpoch()), 0}};
            QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(dir.filePath(row)).constData(), times, 0), 0);
        } else {
            QFile file(dir.filePath(row));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(5000, 'x'));
            // The buffered bytes must reach the file before its time is set, or writing them later
            // would move the modification time to now.
            QVERIFY(file.flush());
            QVERIFY(file.setFileTime(stamp, QFileDevice::FileModificationTime));
            // A file with a long size text, kept sparse: "1023.99 MB".
            QFile large(dir.filePath(QStringLiteral("large.ofd")));
            QVERIFY(large.open(QIODevice::WriteOnly));
            // This size is 10363 bytes short of 1 GiB, so it stays in MB with four digits before
            // the point. Only the length is set, so no data is written.
            QVERIFY(large.resize(Q_INT64_C(1073731461)));
        }

        QStringList shown;
        bool ownDialog = false;
        // The date column at the dialog's opening size: its width, what its
        // text needs, and how much of it lies inside the view.
        int dateWidth = 0;
        int dateNeeds = 0;
        int dateShown = 0;
        // The same for the size column and the longest size.
        QStringList largeRow;
        int sizeWidth = 0;
        int sizeNeeds = 0;
        // The callback fills the locals above by reference. They stay alive because the dialog
        // call further down returns only after the dialog has closed.
        whenFileDialogRuns([&](QFileDialog *dialog) {
            ownDialog = dialog->testOption(QFileDialog::DontUseNativeDialog)
                || dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
            // The size and date columns exist only in the detail view, and a layout restored from
            // an earlier dialog might show the plain list.
            dialog->setViewMode(QFileDialog::Detail);
            // Waiting processes events, which the dialog needs because it reads the folder in the
            // background. The condition stores the row in shown as soon as it is there.
            const bool read = QTest::qWaitFor(
                [&]() { return !(shown = rowOf(dialog, row)).isEmpty(); }, 30000);
            Q_UNUSED(read) // an empty row fails below
            if (auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"))) {
                // The widths mean something only once the window has been laid out and shown.
                QTest::qWaitForWindowExposed(dialog, 30000);
                QHeaderView *header = view->header();
                dateWidth = header->sectionSize(3);
                // The text's own width plus 8 pixels, so that a column exactly as wide as the bare
                // text does not pass.
                dateNeeds = view->fontMetrics().horizontalAdvance(shown.value(3)) + 8;
                // The visible part is the column's right edge, cut off at the view's, minus its
                // left edge. For a view 600 wide and a column 150 wide starting at 480, that is
                // min(600, 630) - 480 = 120. A column that starts beyond the view gives a negative
                // number.
                dateShown = qMin(view->viewport()->width(), header->sectionViewportPosition(3) + dateWidth)
                    - header->sectionViewportPosition(3);
                if (!folders) {
                    // The second file gets its own wait, as its row may arrive after the first
                    // one's.
                    QTest::qWaitFor([&]() { return !(largeRow = rowOf(dialog, QStringLiteral("large.ofd"))).isEmpty(); }, 30000);
                    // Qt opens the column for its own shorter texts, and a
                    // larger font or a layout it restores leaves it narrower
                    // still ("22…KB" at 1280x800): from its narrowest, the
                    // next fit of the view widens it.
                    const int narrowest = header->minimumSectionSize();
                    header->resizeSection(1, narrowest);
                    dialog->resize(dialog->width() + 10, dialog->height());
                    // The fit may come only with later events, so the column is watched until it
                    // grows. If it never does, the width stays at the minimum and the comparison
                    // below decides.
                    QTest::qWaitFor([&]() { return header->sectionSize(1) > narrowest; }, 10000);
                    sizeWidth = header->sectionSize(1);
                    sizeNeeds = view->fontMetrics().horizontalAdvance(largeRow.value(1)) + 8;
                }
            }
            // Reached on every path, since without it the blocking call below would not return.
            // Rejecting makes that call return an empty string.
            dialog->reject();
        });
        // The call blocks here while the callback works. Each kind goes through its own function,
        // so each of the three dialogs is measured.
        const QString chosen = kind == QLatin1String("save")
            ? getSaveFileName(nullptr, "另存为", dir.path(), QStringLiteral("版式文档(*.ofd)"), nullptr)
            : folders ? getExistingDirectory(nullptr, "选择目录", dir.path())
                      : getOpenFileName(nullptr, "打开文件", dir.path(), QStringLiteral("版式文档(*.ofd)"), nullptr);
        QVERIFY(chosen.isEmpty());
        // The checks stand here and not in the callback, where a failing or skipping macro would
        // leave only the lambda and the dialog would stay open.
        if (!ownDialog)
            QSKIP("the desktop's own file dialog runs here");
        // Fails with size 0 if the row never appeared within the wait.
        QCOMPARE(shown.size(), 4);
        if (!folders)
            QCOMPARE(shown.at(1), QStringLiteral("4.88 KB"));
        QCOMPARE(shown.at(3),
            QLocale(QLocale::Chinese, QLocale::China).toString(stamp, QLocale::ShortFormat));
        // The date is also compared with a literal, so a change in the locale's own short format
        // does not pass unnoticed.
        QVERIFY2(shown.at(3).contains(QStringLiteral("2024/5/1")), qPrintable(shown.at(3)));
        // The whole size shows, not "1,02…MB".
        if (!folders) {
            QCOMPARE(largeRow.value(1), MXUtil_chineseDataSize(Q_INT64_C(1073731461)));
            QVERIFY2(sizeWidth >= sizeNeeds,
                qPrintable(QStringLiteral("%1 px wide, %2 needed for %3").arg(sizeWidth).arg(sizeNeeds).arg(largeRow.value(1))));
        }
        // The whole date shows, not "2024/…午9:05".
        QVERIFY2(dateWidth >= dateNeeds && dateShown >= dateNeeds,
            qPrintable(QStringLiteral("%1 px wide, %2 shown, %3 needed").arg(dateWidth).arg(dateShown).arg(dateNeeds)));
    }

    // The sidebar names the home folder whole: Qt makes it as wide as its
    // first place ("计算机") only, which cut a longer folder name.
    void sidebarShowsTheWholeHomeName_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("open") << "open";
        QTest::newRow("save") << "save";
    }

    void sidebarShowsTheWholeHomeName()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        // The sidebar shows a place by its folder name, so the last part of the home path is what
        // to look for.
        const QString homeName = QFileInfo(homeFolder()).fileName();
        bool ownDialog = false;
        QString place;
        // These start at -1 so that a value never measured fails: -1 < -1 is false, and a scroll
        // range of -1 is not 0.
        int placeRight = -1;
        int room = -1;
        int scrollRange = -1;
        whenFileDialogRuns([&](QFileDialog *dialog) {
            auto *sidebar = dialog->findChild<QListView *>(QStringLiteral("sidebar"));
            ownDialog = sidebar != nullptr;
            if (sidebar && QTest::qWaitForWindowExposed(dialog, 30000)) {
                QAbstractItemModel *places = sidebar->model();
                for (int row = 0; places && row < places->rowCount(); ++row) {
                    const QModelIndex index = places->index(row, 0);
                    if (index.data().toString() != homeName)
                        continue;
                    place = index.data().toString();
                    // The right edge is in viewport coordinates, so it can be compared directly
                    // with the viewport's width.
                    placeRight = sidebar->visualRect(index).right();
                }
                room = sidebar->viewport()->width();
                // A maximum of 0 means there is nothing to scroll sideways, so the longest entry
                // fits.
                scrollRange = sidebar->horizontalScrollBar()->maximum();
                // Pictures of the dialog are saved only if this variable names a folder; the
                // result of the test does not depend on it.
                const QString grabs = qEnvironmentVariable("MIRVEX_GRAB_DIR");
                if (!grabs.isEmpty())
                    dialog->grab().save(grabs + QStringLiteral("/file-dialog-sidebar-%1.png").arg(kind));
            }
            dialog->reject();
        });
        const QString chosen = kind == QLatin1String("save")
            ? getSaveFileName(nullptr, "另存为", dir.path(), QStringLiteral("版式文档(*.ofd)"), nullptr)
            : getOpenFileName(nullptr, "打开文件", dir.path(), QStringLiteral("版式文档(*.ofd)"), nullptr);
        QVERIFY(chosen.isEmpty());
        if (!ownDialog)
            QSKIP("the desktop's own file dialog runs here");
        // place stays empty if the sidebar has no entry for the home folder, so a missing entry
        // fails here before any width is judged.
        QCOMPARE(place, homeName);
        // right() is the last pixel inside the rectangle, so it must be below the width: a view
        // 200 wide holds pixels 0 to 199.
        QVERIFY2(placeRight < room && scrollRange == 0,
            qPrintable(QStringLiteral("\"%1\" ends at %2 px in a sidebar of %3 px (scrolls by %4 px)")
                           .arg(place).arg(placeRight).arg(room).arg(scrollRange)));
    }

    void saveExtensionRule_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("expected");
        const QString ofd = QString::fromUtf8("版式文档(*.ofd)");
        QTest::newRow("typed without suffix") << "/d/report" << ofd << "/d/report.ofd";
        QTest::newRow("typed with the suffix") << "/d/report.ofd" << ofd << "/d/report.ofd";
        QTest::newRow("other suffix kept") << "/d/report.txt" << ofd << "/d/report.txt";
        // An empty name must stay empty, because callers take it to mean that the dialog was
        // cancelled.
        QTest::newRow("cancelled") << "" << ofd << "";
        QTest::newRow("trailing dot") << "/d/report." << ofd << "/d/report..ofd";
        // Only the file name is searched for a suffix; the dot in the folder's name does not count
        // as one.
        QTest::newRow("dot in folder only") << "/d.x/report" << ofd << "/d.x/report.ofd";
        QTest::newRow("only first filter counts")
            << "/d/a" << QString::fromUtf8("PDF(*.pdf);;版式文档(*.ofd)") << "/d/a.pdf";
        QTest::newRow("several patterns")
            << "/d/a" << QString::fromUtf8("文档(*.ofd *.pdf)") << "/d/a.ofd *.pdf";
        // A bare star names no suffix, so nothing is added. The rows below give the same result
        // for filters from which no pattern in brackets can be taken.
        QTest::newRow("all files") << "/d/a" << QString::fromUtf8("所有文件(*)") << "/d/a";
        QTest::newRow("empty brackets") << "/d/a"
                                        << "x()"
                                        << "/d/a";
        QTest::newRow("no brackets") << "/d/a"
                                     << "*.ofd"
                                     << "/d/a";
        QTest::newRow("brackets reversed") << "/d/a"
                                           << "x)*.ofd("
                                           << "/d/a";
        QTest::newRow("no filter") << "/d/a"
                                   << ""
                                   << "/d/a";
        // Entries may be separated by line feeds as well as by double semicolons, and the first
        // one still decides.
        QTest::newRow("line-feed filters") << "/d/a"
                                           << "A(*.aa)\nB(*.bb)"
                                           << "/d/a.aa";
    }

    void saveExtensionRule()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, filter);
        QFETCH(QString, expected);
        QCOMPARE(MXUtil_addFilterSuffix(chosen, filter), expected);
    }

    // The entry the user selected gives the suffix; one the filter does not
    // list falls back to the first.
    void saveExtensionOfSelectedEntry_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("expected");
        QTest::newRow("second entry") << "/d/a" << QString::fromUtf8("PEM 证书(*.pem)") << "/d/a.pem";
        QTest::newRow("first entry") << "/d/a" << QString::fromUtf8("DER 证书(*.der)") << "/d/a.der";
        QTest::newRow("not an entry") << "/d/a" << "X(*.x)" << "/d/a.der";
        QTest::newRow("none selected") << "/d/a" << "" << "/d/a.der";
        // A suffix the user typed is kept even if the selected entry names another.
        QTest::newRow("typed suffix wins") << "/d/a.der" << QString::fromUtf8("PEM 证书(*.pem)") << "/d/a.der";
    }

    void saveExtensionOfSelectedEntry()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, selected);
        QFETCH(QString, expected);
        // DER stands first, so a .der result may come from the fallback, while .pem can come only
        // from the selected entry.
        const QString filter = QString::fromUtf8("DER 证书(*.der);;PEM 证书(*.pem)");
        QCOMPARE(MXUtil_addFilterSuffix(chosen, filter, selected), expected);
    }

    void filterList_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        // Empty text gives no entries at all, and not a list with one empty entry; empty entries
        // between separators are kept, as the last row shows.
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("one") << "A(*.a)" << QStringList({"A(*.a)"});
        QTest::newRow("double semicolon") << "A(*.a);;B(*.b)" << QStringList({"A(*.a)", "B(*.b)"});
        QTest::newRow("line feeds") << "A\nB" << QStringList({"A", "B"});
        // The double semicolon takes precedence: once it occurs, a line feed is an ordinary
        // character inside an entry.
        QTest::newRow("both: only ;; splits") << "A\nB;;C" << QStringList({"A\nB", "C"});
        QTest::newRow("empty entries stay") << "A;;;;B" << QStringList({"A", "", "B"});
    }

    void filterList()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        QCOMPARE(qt_make_filter_list(filter), expected);
    }

    // The start of the text decides, with no look at the rest: "http:" alone is accepted, while
    // "http" further inside a local path is not.
    void isWebFile_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("web");
        QTest::newRow("http") << "http://h/a.ofd" << true;
        QTest::newRow("https") << "https://h/a.ofd" << true;
        QTest::newRow("bare scheme") << "http:" << true;
        QTest::newRow("capitals") << "HTTP://h/a.ofd" << false;
        QTest::newRow("ftp") << "ftp://h/a.ofd" << false;
        QTest::newRow("file url") << "file:///a.ofd" << false;
        QTest::newRow("local") << "/home/a/http.ofd" << false;
        QTest::newRow("empty") << "" << false;
    }

    void isWebFile()
    {
        QFETCH(QString, text);
        QFETCH(bool, web);
        QCOMPARE(MXUtil_isWebFile(text), web);
    }

    // Every road that reads or writes a file the user named goes through
    // these two: a FIFO, a device or a folder there is refused at once and
    // left as it was (a FIFO opened the usual way waits for its other end
    // for good, /dev/zero never ends, a device swallows what is written).
    void namedFilesAreOnlyRegularFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("road");
        // Crosses four kinds of things that are not files with four ways to open them, which makes
        // 16 rows, each named after its pair.
        for (const char *kind : {"fifo", "link to fifo", "zero", "folder"}) {
            for (const char *road : {"read head", "open to read", "open to write", "open to append"})
                QTest::addRow("%s, %s", road, kind) << QString(kind) << QString(road);
        }
    }
    void namedFilesAreOnlyRegularFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, road);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("named"));
        QString fifo;
        QString why;
        const bool placed = MirvexTest::placeNoFile(kind, path, &fifo, &why);
        // The reason is looked at before placed, so a system that cannot provide the kind skips
        // the row instead of failing it.
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY(placed);
        // Kinds without a FIFO leave the list empty, and the two helpers then have nothing to
        // free.
        const QStringList fifos = fifo.isEmpty() ? QStringList() : QStringList{fifo};
        MXFileHead result = MXFileHead::Read;
        {
            // Whichever side a wrong open waits on is freed after a minute.
            MirvexTest::FifoRescue writer(fifos, std::chrono::seconds(60));
            // Both ends are needed: opening a FIFO to read waits for a writer, and opening it to
            // write waits for a reader. The block around them ends both helpers before the FIFO is
            // examined.
            MirvexTest::FifoDrain reader(fifos, std::chrono::seconds(60));
            QFile file(path);
            if (road == QLatin1String("read head")) {
                QByteArray head;
                result = MXUtil_readFileHead(path, 1 << 20, &head);
                QVERIFY(head.isEmpty());
            } else if (road == QLatin1String("open to read")) {
                result = MXUtil_openRegularFile(&file, QIODevice::ReadOnly);
            } else {
                const QIODevice::OpenMode mode = road == QLatin1String("open to append")
                    ? QIODevice::WriteOnly | QIODevice::Append
                    : QIODevice::WriteOnly | QIODevice::Truncate;
                result = MXUtil_openRegularFile(&file, mode);
                if (file.isOpen())
                    file.write("written");
            }
            // A refusal must leave the QFile closed. In the "read head" road it was never opened,
            // so the check holds there anyway.
            QVERIFY(!file.isOpen());
            QVERIFY2(!writer.rescued() && !reader.rescued(), "the open waited on the FIFO until freed");
        }
        // The enum values are compared as integers so that a mismatch is printed with its numbers.
        QCOMPARE(int(result), int(MXFileHead::NotRegular));
        if (!fifo.isEmpty()) {
            // stat follows links and gives the type of what is there now, so a FIFO replaced by a
            // regular file would be noticed.
            struct stat st;
            QVERIFY(::stat(QFile::encodeName(fifo).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
        }
        QCOMPARE(MXUtil_notRegularText(path), path + QStringLiteral(": 不是普通文件"));
    }

    // A regular file, or a link to one, is read to the bound (one byte
    // past it tells a longer file) and written as asked; a missing one is
    // made for writing and fails for reading.
    void regularFilesAreReadAndWritten()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("plain.txt"));
        const QString link = dir.filePath(QStringLiteral("link.txt"));
        QFile made(path);
        // Read is the success value for opening to write as well, not only for reading.
        QCOMPARE(int(MXUtil_openRegularFile(&made, QIODevice::WriteOnly | QIODevice::Truncate)), int(MXFileHead::Read));
        QCOMPARE(made.write("0123456789"), qint64(10));
        made.close();
        QVERIFY(QFile::link(path, link));
        QByteArray head;
        // The bound cuts the content: 4 of the 10 bytes, read through the link.
        QCOMPARE(int(MXUtil_readFileHead(link, 4, &head)), int(MXFileHead::Read));
        QCOMPARE(head, QByteArray("0123"));
        // Asking for 11 and getting 10 tells the caller that the file ended within the bound, so
        // nothing was cut off.
        QCOMPARE(int(MXUtil_readFileHead(path, 11, &head)), int(MXFileHead::Read));
        QCOMPARE(head, QByteArray("0123456789"));
        QFile appended(link);
        // Appending through the link must reach the file behind it: the 10 digits plus "ab" are
        // then read by the real path.
        QCOMPARE(int(MXUtil_openRegularFile(&appended, QIODevice::WriteOnly | QIODevice::Append)), int(MXFileHead::Read));
        appended.write("ab");
        appended.close();
        QCOMPARE(int(MXUtil_readFileHead(path, 100, &head)), int(MXFileHead::Read));
        QCOMPARE(head, QByteArray("0123456789ab"));
        QFile cut(link);
        QCOMPARE(int(MXUtil_openRegularFile(&cut, QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)),
            int(MXFileHead::Read));
        cut.write("new\n");
        cut.close();
        // Writing must go through the link and not put a regular file in its place; the new
        // content is read from the target next.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(int(MXUtil_readFileHead(path, 100, &head)), int(MXFileHead::Read));
        QCOMPARE(head, QByteArray("new\n"));
        QFile missing(dir.filePath(QStringLiteral("missing.txt")));
        QCOMPARE(int(MXUtil_openRegularFile(&missing, QIODevice::ReadOnly)), int(MXFileHead::Failed));
        // errno has to survive from the failed open, since callers take the reason from it. No
        // other call may come between the two checks.
        QCOMPARE(errno, ENOENT);
        QCOMPARE(int(MXUtil_readFileHead(missing.fileName(), 4, &head)), int(MXFileHead::Failed));
        // head still held "new" and a line end from the read before, so this shows that a failed
        // read clears the caller's buffer.
        QVERIFY(head.isEmpty());
    }

private:
    // The long name is wider than the sidebar's first place, which the sidebar case depends on,
    // and its Chinese letters take the paths through file name encoding.
    QString homeFolder() const { return m_dir.filePath(QStringLiteral("wangxiaoming的文档")); }

    // Lives as long as the test object, so HOME stays valid for all cases and the folder is
    // removed at the end.
    QTemporaryDir m_dir;
};

// The dialogs are widgets and need a full QApplication, which this macro creates, unlike the
// variant without a GUI.
QTEST_MAIN(TestFileDialog)
#include "tst_filedialog.moc"
