#ifndef MXDOCROWWIDGET_H
#define MXDOCROWWIDGET_H

#include "MXFrame_global.h"

#include <QDate>
#include <QPixmap>
#include <QString>
#include <QWidget>

// One document row of the start page's lists (recent documents,
// favourites): the type picture, the file name, and below them the date,
// the size text and the path.  A row whose document cannot be reached now
// (a favourite on a drive that is not mounted) is drawn grey.
//
// The static helpers are shared by every list, so that all of them show
// sizes and sort dates the same way.
class MXFRAME_EXPORT MXDocRowWidget : public QWidget
{
    Q_OBJECT
public:
    // Where a recent document's date puts it.
    enum DateGroup { Today = 0, WithinWeek = 1, Earlier = 2 };

    explicit MXDocRowWidget(QWidget *parent = nullptr);

    void setFileName(const QString &name);
    void setPathName(const QString &path);
    void setDate(const QString &date);
    void setDataSize(const QString &size);
    // Kept scaled to a height of 26 scaled pixels.
    void setTypeImage(const QPixmap &picture);
    void setUnavailable(bool unavailable);

    QString fileName() const { return m_fileName; }
    QPixmap typeImage() const { return m_picture; }
    QString pathName() const { return m_pathName; }
    QString date() const { return m_date; }
    QString dataSize() const { return m_dataSize; }
    bool isUnavailable() const { return m_unavailable; }

    QSize sizeHint() const override;

    // "1.512 M" for 1572864 bytes (megabytes, then the remaining whole
    // kilobytes: no decimal fraction), "1 K" from 1024 bytes, nothing below.
    static QString sizeText(qint64 bytes);
    // The size text of a local file; nothing for a missing one or a web
    // address.
    static QString fileSizeText(const QString &path);
    // The group of a date written "yyyy-MM-dd hh:mm:ss": today, within the
    // last seven days (dates after today too), or earlier (also a date that
    // cannot be read).
    static DateGroup dateGroup(const QString &date, const QDate &today);
    // The theme picture "<type>.png", by the path's suffix when type is
    // empty, at the rows' picture height.
    static QPixmap typePicture(const QString &type, const QString &path);
    // What a row shows of a path: a web address without its "header"
    // item, which may carry credentials.
    static QString shownPath(const QString &path);

signals:
    // A press and release with any button but the right one.
    void rowClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPixmap m_picture;
    QString m_fileName;
    QString m_pathName;
    QString m_date;
    QString m_dataSize;
    QSize m_sizeHint;
    bool m_pressed = false;
    bool m_unavailable = false;
};

#endif // MXDOCROWWIDGET_H
