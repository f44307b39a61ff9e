#include "MXFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>

QString getOpenFileName(
    QWidget *parent, const char *caption, const QString &dir, const QString &filter, QString *)
{
    return QFileDialog::getOpenFileName(parent, QString::fromUtf8(caption), dir, filter, nullptr);
}

QStringList getOpenFileNames(
    QWidget *parent, const char *caption, const QString &dir, const QString &filter, QString *)
{
    return QFileDialog::getOpenFileNames(parent, QString::fromUtf8(caption), dir, filter, nullptr);
}

QString getSaveFileName(QWidget *parent, const char *caption, const QString &dir,
    const QString &filter, QString *selectedFilter, int options)
{
    QString selected = selectedFilter ? *selectedFilter : QString();
    const QString path = QFileDialog::getSaveFileName(parent, QString::fromUtf8(caption), dir,
        filter, &selected, QFileDialog::Options(options));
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
