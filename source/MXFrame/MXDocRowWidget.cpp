/*
 * Paints one document row by hand from texts and a picture that the setters store; each setter
 * asks for a repaint, and paintEvent() places everything from the current height and the scale.
 * Clicks are recognised by pairing a press with a later release through m_pressed. The static
 * helpers turn paths, byte counts and date strings into what a row displays, and pictures are
 * shared between rows through the global pixmap cache.
 */
#include "MXDocRowWidget.h"

#include "MXFileDialog.h"
#include "MXFormat.h"
#include "MXScale.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXWebAddress.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPixmapCache>
#include <QMouseEvent>
#include <QPainter>

namespace {

const int kRowHeight = 50;
const int kPictureHeight = 26;

} // namespace

// The hint is fixed at construction. Its width of 0 makes no demand, leaving the width to the
// list; only the height counts.
MXDocRowWidget::MXDocRowWidget(QWidget *parent)
    : QWidget(parent)
    , m_sizeHint(0, MXUtil_scalePixel(kRowHeight))
{
}

void MXDocRowWidget::setFileName(const QString &name)
{
    m_fileName = name;
    update();
}

void MXDocRowWidget::setPathName(const QString &path)
{
    m_pathName = path;
    update();
}

void MXDocRowWidget::setDate(const QString &date)
{
    m_date = date;
    update();
}

void MXDocRowWidget::setDataSize(const QString &size)
{
    m_dataSize = size;
    update();
}

// A picture from typePicture() already has the right height and is kept as it is. A null picture
// is stored without scaling and makes the row draw none.
void MXDocRowWidget::setTypeImage(const QPixmap &picture)
{
    const int height = MXUtil_scalePixel(kPictureHeight);
    m_picture = picture.isNull() || picture.height() == height
        ? picture
        : picture.scaledToHeight(height, Qt::SmoothTransformation);
    update();
}

void MXDocRowWidget::setUnavailable(bool unavailable)
{
    m_unavailable = unavailable;
    update();
}

QSize MXDocRowWidget::sizeHint() const
{
    return m_sizeHint;
}

QString MXDocRowWidget::sizeText(qint64 bytes)
{
    // Nothing for a file that is gone (or empty).
    return bytes > 0 ? MXFormat_size(bytes) : QString();
}

// Web addresses return before the file system is asked. A folder or a missing file counts as 0
// bytes, which sizeText() turns into an empty text.
QString MXDocRowWidget::fileSizeText(const QString &path)
{
    if (MXUtil_isWebFile(path))
        return QString();
    const QFileInfo info(path);
    return sizeText(info.isFile() ? info.size() : 0);
}

// Only the calendar day counts, not the time. With today at 2024-05-10, 2024-05-03 is 7 days back
// and WithinWeek, while 2024-05-02 is 8 days back and Earlier. A later date gives a negative
// number and so lands in WithinWeek.
MXDocRowWidget::DateGroup MXDocRowWidget::dateGroup(const QString &date, const QDate &today)
{
    const QDate day =
        QDateTime::fromString(date, QStringLiteral("yyyy-MM-dd hh:mm:ss")).date();
    if (!day.isValid())
        return Earlier;
    if (day == today)
        return Today;
    return day.daysTo(today) > 7 ? Earlier : WithinWeek;
}

QPixmap MXDocRowWidget::typePicture(const QString &type, const QString &path)
{
    MXTheme *theme = MXThemeManager::instance()->theme();
    if (!theme)
        return QPixmap();
    const QString kind = type.isEmpty() ? QFileInfo(path).suffix().toLower() : type;
    if (kind.isEmpty())
        return QPixmap();
    const QString file = theme->kindPicture(kind);
    // Lists hold thousands of rows of a few kinds: each picture is read
    // and scaled once per file and size.
    const QString key = QStringLiteral("MXDocRow:") + file + QLatin1Char('@')
        + QString::number(MXUtil_scalePixel(kPictureHeight));
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    // Only a picture that loaded is cached, so a failed load is tried again on the next call.
    picture = MXUtil_loadPixmap(file);
    if (!picture.isNull()) {
        picture = picture.scaledToHeight(MXUtil_scalePixel(kPictureHeight), Qt::SmoothTransformation);
        QPixmapCache::insert(key, picture);
    }
    return picture;
}

QString MXDocRowWidget::shownPath(const QString &path)
{
    return MXUtil_isWebFile(path) ? MXDoc_addressWithoutHeader(path) : path;
}

void MXDocRowWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QFont font = painter.font();
    if (MXTheme *theme = MXThemeManager::instance()->theme()) {
        if (!theme->fontName().isEmpty())
            font.setFamily(theme->fontName());
    }
    font.setPixelSize(13);
    painter.setFont(font);

    // At a scale of 1 and the hinted height of 50, a 26 pixel high picture sits at y = 12, the
    // name's baseline is at 19 and the lower line's at 44. Without a picture the texts start at x
    // = 26 + 2 + 10 = 38.
    const int h = height();
    // A row without a picture keeps its name in line with the others.
    const int w = m_picture.isNull() ? MXUtil_scalePixel(kPictureHeight) : m_picture.width();
    if (!m_picture.isNull()) {
        painter.setOpacity(m_unavailable ? 0.4 : 1.0);
        painter.drawPixmap(2, int((h - m_picture.height()) * 0.5), m_picture);
        // Opacity stays set on the painter, so it is restored before the texts, which show
        // unavailability through their grey pens instead.
        painter.setOpacity(1.0);
    }
    const int x = w + 2 + MXUtil_scalePixel(10);
    painter.setPen(m_unavailable ? QColor(170, 170, 170) : QColor(91, 91, 91));
    painter.drawText(x, MXUtil_scalePixel(6) + 13, m_fileName);
    painter.setPen(m_unavailable ? QColor(190, 190, 190) : QColor(151, 151, 151));
    const int line = h - MXUtil_scalePixel(6);
    painter.drawText(x, line, m_date);
    painter.drawText(x + MXUtil_scalePixel(250), line, m_dataSize);
    painter.drawText(x + MXUtil_scalePixel(250 + 100), line, m_pathName);
}

void MXDocRowWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::RightButton)
        m_pressed = true;
    // The base handler ignores the press, so it travels on to the parent and the list can still
    // react to it.
    QWidget::mousePressEvent(event);
}

void MXDocRowWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const bool wasPressed = m_pressed;
    // The flag is cleared before the signal goes out, so one press yields at most one click. A
    // release whose press was not noted here emits nothing.
    m_pressed = false;
    if (wasPressed)
        emit rowClicked();
}
