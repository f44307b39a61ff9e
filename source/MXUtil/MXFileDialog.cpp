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

QString getSaveFileName(
    QWidget *parent, const char *caption, const QString &dir, const QString &filter, QString *)
{
    const QString path
        = QFileDialog::getSaveFileName(parent, QString::fromUtf8(caption), dir, filter, nullptr);
    return MXUtil_addFilterSuffix(path, filter);
}

QString MXUtil_addFilterSuffix(const QString &path, const QString &filter)
{
    if (path.isEmpty())
        return path;
    const QString fileName = QFileInfo(path).fileName();
    const int dot = fileName.lastIndexOf('.');
    if (dot >= 0 && dot + 1 < fileName.size())
        return path;
    const QStringList entries = qt_make_filter_list(filter);
    const QString first = entries.isEmpty() ? QString() : entries.first();
    const int open = first.indexOf('(');
    const int close = first.indexOf(')');
    if (open < 0 || close < 0 || open >= close)
        return path;
    const int length = close - open - 2;
    if (length <= 0)
        return path;
    return path + first.mid(open + 2, length);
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
