#include "MXFileDialog.h"

#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QListView>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The size and date columns of Qt's own file dialog in Chinese.  Its file
// model writes them in the system locale, which is often C or English
// ("4.88 KiB", "14 Dec 2026") whatever language the program speaks.
class ChineseFileColumns : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        auto *files = qobject_cast<QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == 1 && !files->isDir(source))
            return MXUtil_chineseDataSize(files->size(source));
        if (index.column() == 3) {
            const QDateTime modified = files->lastModified(source);
            if (modified.isValid())
                return QLocale(QLocale::Chinese, QLocale::China).toString(modified, QLocale::ShortFormat);
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// Makes the widget's window wider by up to `pixels`, as far as its screen
// allows; false when it cannot grow.  Only its size: the dialog is put over
// its parent's middle once it shows.
bool widenWindow(QWidget *widget, int pixels)
{
    QWidget *window = widget->window();
    const QRect screen = window->screen() ? window->screen()->availableGeometry() : QRect();
    const int width = screen.isValid() ? qMin(window->width() + pixels, screen.width()) : window->width() + pixels;
    if (width <= window->width())
        return false;
    window->resize(width, window->height());
    return true;
}

// Keeps the whole size and the whole date of the detail view in sight:
// Qt's dialog opens with a size column made for its own shorter texts
// ("25…KB") and a name column so wide that the date ("2026/12/31
// 下午12:59") was cut or out of sight.  The name column gives the room,
// down to a width of its own; past that the dialog grows when the list
// shows (Qt's own size is too narrow for the four columns beside the
// places), never when the user makes it narrower.  Refitted when the view
// changes size.
class DateColumnFitter : public QObject
{
public:
    explicit DateColumnFitter(QTreeView *tree)
        : QObject(tree)
        , m_tree(tree)
    {
        setObjectName(QStringLiteral("mx_date_column_fitter"));
        tree->viewport()->installEventFilter(this);
    }

    enum Window { KeepWindow, WidenWindow };

    void fit(Window window = KeepWindow)
    {
        QHeaderView *header = m_tree->header();
        if (header->count() < 4 || header->isSectionHidden(3))
            return;
        const QFontMetrics metrics = m_tree->fontMetrics();
        const int margin = 2 * (m_tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_tree) + 1);
        if (!header->isSectionHidden(1)) {
            // The widest size of each unit: "1023 字节" up to "1023.99 GB".
            int widest = 0;
            for (qint64 bytes : {Q_INT64_C(1023), Q_INT64_C(1048565), Q_INT64_C(1073731461), Q_INT64_C(1099500000000)})
                widest = qMax(widest, metrics.horizontalAdvance(MXUtil_chineseDataSize(bytes)));
            const int size = qMax(widest + margin + metrics.averageCharWidth(), header->sectionSizeHint(1));
            if (header->sectionSize(1) < size)
                header->resizeSection(1, size);
        }
        const QString widest = QLocale(QLocale::Chinese, QLocale::China)
                                   .toString(QDateTime(QDate(2026, 12, 31), QTime(12, 59)), QLocale::ShortFormat);
        const int date = qMax(metrics.horizontalAdvance(widest) + margin + metrics.averageCharWidth(),
            header->sectionSizeHint(3));
        if (header->sectionSize(3) < date)
            header->resizeSection(3, date);
        const int room = m_tree->viewport()->width() - header->sectionSize(1) - header->sectionSize(2) - date;
        const int least = metrics.averageCharWidth() * 16;
        // The view's resize fits it again.
        if (window == WidenWindow && room < least && widenWindow(m_tree, least - room))
            return;
        if (header->sectionSize(0) > room)
            header->resizeSection(0, qMax(room, least));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            fit(event->type() == QEvent::Show ? WidenWindow : KeepWindow);
        return QObject::eventFilter(watched, event);
    }

private:
    QTreeView *m_tree;
};

// Keeps the whole name of every place in the dialog's sidebar in sight.
// Qt makes the sidebar as wide as its first place ("计算机") only, so the
// home folder's name, longer as a rule, was cut at its edge.  It is made as
// wide as its widest place, up to two fifths of the dialog, before the
// dialog shows (so that the file list's fitting counts with it), and again
// when places come or change.
class SidebarFitter : public QObject
{
public:
    explicit SidebarFitter(QListView *sidebar)
        : QObject(sidebar)
        , m_sidebar(sidebar)
    {
        setObjectName(QStringLiteral("mx_sidebar_fitter"));
        if (QAbstractItemModel *places = sidebar->model()) {
            connect(places, &QAbstractItemModel::rowsInserted, this, &SidebarFitter::fit);
            connect(places, &QAbstractItemModel::dataChanged, this, &SidebarFitter::fit);
        }
        fit();
    }

    void fit()
    {
        QScrollBar *bar = m_sidebar->verticalScrollBar();
        const int needs = m_sidebar->sizeHintForColumn(0) + 2 * (m_sidebar->frameWidth() + m_sidebar->spacing())
            + (bar->isVisible() ? bar->sizeHint().width() : 0) + m_sidebar->fontMetrics().averageCharWidth();
        m_sidebar->setMinimumWidth(qMin(needs, m_sidebar->window()->width() * 2 / 5));
    }

private:
    QListView *m_sidebar;
};

// Runs the dialog and gives the chosen files; none when it was cancelled
// or its parent went away meanwhile (and took the dialog with it).
QStringList runDialog(const QPointer<QFileDialog> &dialog)
{
    MXUtil_speakChinese(dialog);
    const int answer = dialog->exec();
    if (!dialog || answer != QDialog::Accepted)
        return QStringList();
    return dialog->selectedFiles();
}

} // namespace

QString MXUtil_chineseDataSize(qint64 bytes)
{
    // The Chinese locale's units, with "KB" as Chinese file managers write
    // it ("500 字节", "4.88 KB", "4.77 MB").
    QString text = QLocale(QLocale::Chinese, QLocale::China)
                       .formattedDataSize(bytes, 2, QLocale::DataSizeTraditionalFormat);
    if (text.endsWith(QLatin1String(" kB")))
        text[text.size() - 2] = QLatin1Char('K');
    return text;
}

void MXUtil_speakChinese(QFileDialog *dialog)
{
    if (!dialog)
        return;
    dialog->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    // A desktop's own dialog (no widgets here) speaks the desktop's
    // language; the proxy only reaches Qt's.
    if (dialog->findChild<QFileSystemModel *>())
        dialog->setProxyModel(new ChineseFileColumns(dialog));
    auto *sidebar = dialog->findChild<QListView *>(QStringLiteral("sidebar"));
    if (sidebar && !sidebar->findChild<QObject *>(QStringLiteral("mx_sidebar_fitter"), Qt::FindDirectChildrenOnly))
        new SidebarFitter(sidebar);
    auto *tree = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    if (tree && !tree->findChild<QObject *>(QStringLiteral("mx_date_column_fitter"), Qt::FindDirectChildrenOnly)) {
        auto *fitter = new DateColumnFitter(tree);
        if (auto *files = dialog->findChild<QFileSystemModel *>())
            QObject::connect(files, &QFileSystemModel::directoryLoaded, fitter, [fitter]() { fitter->fit(); });
    }
}

QString getOpenFileName(
    QWidget *parent, const char *caption, const QString &dir, const QString &filter, QString *)
{
    QPointer<QFileDialog> dialog = new QFileDialog(parent, QString::fromUtf8(caption), dir, filter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    const QString chosen = runDialog(dialog).value(0);
    delete dialog.data();
    return chosen;
}

QStringList getOpenFileNames(
    QWidget *parent, const char *caption, const QString &dir, const QString &filter, QString *)
{
    QPointer<QFileDialog> dialog = new QFileDialog(parent, QString::fromUtf8(caption), dir, filter);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    const QStringList chosen = runDialog(dialog);
    delete dialog.data();
    return chosen;
}

QString getExistingDirectory(QWidget *parent, const char *caption, const QString &dir)
{
    QPointer<QFileDialog> dialog = new QFileDialog(parent, QString::fromUtf8(caption), dir);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    const QString chosen = runDialog(dialog).value(0);
    delete dialog.data();
    return chosen;
}

QString getSaveFileName(QWidget *parent, const char *caption, const QString &dir,
    const QString &filter, QString *selectedFilter, int options)
{
    QString selected = selectedFilter ? *selectedFilter : QString();
    QPointer<QFileDialog> dialog = new QFileDialog(parent, QString::fromUtf8(caption), dir, filter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setOptions(QFileDialog::Options(options));
    if (!selected.isEmpty())
        dialog->selectNameFilter(selected);
    const QString path = runDialog(dialog).value(0);
    if (!path.isEmpty() && dialog)
        selected = dialog->selectedNameFilter();
    delete dialog.data();
    if (selectedFilter)
        *selectedFilter = selected;
    return MXUtil_addFilterSuffix(path, filter, selected);
}

QString MXUtil_addFilterSuffix(const QString &path, const QString &filter,
    const QString &selectedEntry)
{
    if (path.isEmpty())
        return path;
    const QString fileName = QFileInfo(path).fileName();
    const int dot = fileName.lastIndexOf('.');
    if (dot >= 0 && dot + 1 < fileName.size())
        return path;
    const QStringList entries = qt_make_filter_list(filter);
    QString entry = entries.isEmpty() ? QString() : entries.first();
    if (!selectedEntry.isEmpty() && entries.contains(selectedEntry))
        entry = selectedEntry;
    const int open = entry.indexOf('(');
    const int close = entry.indexOf(')');
    if (open < 0 || close < 0 || open >= close)
        return path;
    const int length = close - open - 2;
    if (length <= 0)
        return path;
    return path + entry.mid(open + 2, length);
}

QStringList qt_make_filter_list(const QString &filter)
{
    if (filter.isEmpty())
        return QStringList();
    if (filter.contains(QLatin1String(";;")))
        return filter.split(QLatin1String(";;"));
    if (filter.contains('\n'))
        return filter.split('\n');
    return QStringList(filter);
}

bool MXUtil_isWebFile(const QString &text)
{
    return text.startsWith(QLatin1String("http:")) || text.startsWith(QLatin1String("https:"));
}

namespace {

// The one open of a local file named by the user: only a regular file (or
// a link to one) is opened, and never in a way that waits.  What is there
// and is no regular file is not opened at all (opening a device may act on
// it); the open itself is non-blocking, so that a FIFO put in its place
// meanwhile does not hold it, and fstat() on what was opened decides.
// -1 when refused or failed: *notRegular tells which, errno why.
int openRegular(const QByteArray &native, int flags, bool *notRegular)
{
    *notRegular = false;
    struct stat st;
    if (::stat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        *notRegular = true;
        errno = EINVAL;
        return -1;
    }
    const int fd = ::open(native.constData(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        // A FIFO without a reader refuses a non-blocking writer; a socket
        // does not open at all.
        const int failure = errno;
        *notRegular = failure == ENXIO && ::stat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode);
        errno = failure;
        return -1;
    }
    if (::fstat(fd, &st) != 0) {
        const int failure = errno;
        ::close(fd);
        errno = failure;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        *notRegular = true;
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    const int fileFlags = ::fcntl(fd, F_GETFL);
    if (fileFlags >= 0)
        ::fcntl(fd, F_SETFL, fileFlags & ~O_NONBLOCK);
    return fd;
}

} // namespace

MXFileHead MXUtil_readFileHead(const QString &path, int maxBytes, QByteArray *head)
{
    head->clear();
    bool notRegular = false;
    const int fd = openRegular(QFile::encodeName(path), O_RDONLY, &notRegular);
    if (fd < 0)
        return notRegular ? MXFileHead::NotRegular : MXFileHead::Failed;
    // The buffer follows what is read: a bound of hundreds of megabytes
    // costs nothing for a small file, and a file longer than it claims
    // still stops at the bound.
    struct stat st;
    const qint64 claimed = ::fstat(fd, &st) == 0 ? qint64(st.st_size) : 0;
    const int bound = qMax(0, maxBytes);
    head->resize(int(qMin<qint64>(bound, qMax<qint64>(claimed + 1, 4096))));
    qint64 got = 0;
    bool failed = false;
    while (got < bound) {
        if (got == head->size())
            head->resize(int(qMin<qint64>(bound, got * 2)));
        const ssize_t n = ::pread(fd, head->data() + got, size_t(head->size() - got), off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failed = true;
        if (n <= 0)
            break;
        got += n;
    }
    const int failure = errno;
    ::close(fd);
    head->resize(failed ? 0 : int(got));
    errno = failure;
    return failed ? MXFileHead::Failed : MXFileHead::Read;
}

MXFileHead MXUtil_openRegularFile(QFile *file, QIODevice::OpenMode mode)
{
    int flags = (mode & QIODevice::ReadWrite) == QIODevice::ReadWrite ? O_RDWR
        : (mode & QIODevice::WriteOnly)                               ? O_WRONLY
                                                                      : O_RDONLY;
    if (mode & QIODevice::WriteOnly)
        flags |= O_CREAT;
    if (mode & QIODevice::Append)
        flags |= O_APPEND;
    bool notRegular = false;
    const int fd = openRegular(QFile::encodeName(file->fileName()), flags, &notRegular);
    if (fd < 0)
        return notRegular ? MXFileHead::NotRegular : MXFileHead::Failed;
    // Cut only once the file is known to be a regular one; as with QFile,
    // writing without reading or appending cuts too.
    const bool cut = (mode & QIODevice::Truncate)
        || ((mode & QIODevice::WriteOnly) && !(mode & (QIODevice::ReadOnly | QIODevice::Append)));
    if (cut && ::ftruncate(fd, 0) != 0) {
        const int failure = errno;
        ::close(fd);
        errno = failure;
        return MXFileHead::Failed;
    }
    if (!file->open(fd, mode & ~QIODevice::Truncate, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return MXFileHead::Failed;
    }
    return MXFileHead::Read;
}

QString MXUtil_notRegularText(const QString &path)
{
    return QStringLiteral("%1: 不是普通文件").arg(QDir::toNativeSeparators(path));
}
