/*
 * Appends time-stamped, coloured lines to a read-only text view on the one tab of a dock panel.
 * The constructor builds the view; after that Log() writes each message at the document's end
 * through a cursor of its own, takes the look from formatOf(), and hands that cursor to the view
 * so that the newest line shows.
 */
#include "MXDevToolPanel.h"

#include "MXScale.h"

#include <QDateTime>
#include <QLocale>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

namespace {

QTextCharFormat formatOf(QtMsgType type)
{
    QTextCharFormat format;
    switch (type) {
    case QtDebugMsg:
        format.setForeground(Qt::black);
        break;
    case QtWarningMsg:
        format.setForeground(Qt::black);
        format.setBackground(Qt::yellow);
        break;
    case QtCriticalMsg:
    case QtFatalMsg:
        format.setForeground(QColor(213, 60, 48));
        format.setBackground(QColor(252, 236, 235));
        break;
    default:
        return format;
    }
    // Asked by name; fontconfig gives the nearest serif face it has.
    format.setFontFamily(QStringLiteral("宋体"));
    format.setFontPointSize(12);
    return format;
}

} // namespace

MXDevToolPanel::MXDevToolPanel(const QString &title, QWidget *parent, Qt::WindowFlags flags)
    : MXPanel(title, parent, flags)
{
    setContextMenuPolicy(Qt::CustomContextMenu);
    m_tabs = new QTabWidget(this);
    m_tabs->setTabPosition(QTabWidget::South);
    setWidget(m_tabs);
    m_text = new QTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setAcceptDrops(false);
    m_text->setStyleSheet(QStringLiteral("background-color:white"));
    m_tabs->addTab(m_text, tr("输出"));
    setMinimumHeight(MXUtil_scalePixel(225));
    setContentsMargins(0, 0, 0, 0);
}

void MXDevToolPanel::OnUpdateContent() { }

void MXDevToolPanel::resizeEvent(QResizeEvent *) { }

void MXDevToolPanel::Log(QtMsgType type, const QString &text)
{
    if (!m_text)
        return;
    const QString stamp = QStringLiteral("[%1] ").arg(
        QLocale().toString(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd hh:mm:ss ddd")));
    QTextCursor cursor(m_text->document());
    cursor.movePosition(QTextCursor::End);
    // The document starts with one empty block: the first line goes there.
    if (!m_text->document()->isEmpty())
        cursor.insertBlock();
    QTextBlockFormat block;
    block.setAlignment(Qt::AlignLeft);
    cursor.setBlockFormat(block);
    // A new block inherits the look of the line before, so the format is set even for a plain
    // kind, where formatOf() returns an empty one: otherwise an info line after a warning would
    // stay on yellow.
    cursor.setCharFormat(formatOf(type));
    // The two-argument arg() fills both places in one pass, so a "%1" inside the message stays as
    // written.
    cursor.insertText(QStringLiteral("%1 %2").arg(stamp, text));
    m_text->setTextCursor(cursor);
    m_text->ensureCursorVisible();
}
