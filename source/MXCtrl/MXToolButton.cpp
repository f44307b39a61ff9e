/*
 * Styles a tool button in two ways: loadQSS applies a skin file, and each colour or size setter
 * appends one generated rule to the button's own style sheet. Rules take the theme name held in
 * m_theme when the setter runs, so setTheme has to come before the setters it should affect. Name,
 * id and group id are plain storage, and the event overrides only forward to QToolButton.
 */
#include "MXToolButton.h"

#include "MXButtonStyleRules_p.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXTool.h"

#include <QAction>
#include <QPainter>
#include <QStyle>
#include <QVariant>

using namespace MXButtonStyleRules;

namespace {
// As a style-sheet type selector this name also matches subclasses, so it covers MXToolButton.
const char kClass[] = "QToolButton";
}

MXToolButton::MXToolButton(QWidget *parent)
    : QToolButton(parent)
{
    // Both properties are set before the skin is loaded, so selectors that test them can match
    // from the first polish.
    setTheme(QStringLiteral("primary"));
    setClassify(QStringLiteral("ribbion"));
    if (MXTheme *theme = MXThemeManager::instance()->theme())
        loadQSS(theme->resource(QStringLiteral("qss/qtoolbutton.qss")));
    setAutoRaise(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void MXToolButton::loadQSS(const QString &path)
{
    MXTool::setModelSkin(this, path);
    // A style keeps what it worked out for a widget; unpolish followed by polish makes it evaluate
    // the rules again with the current properties.
    style()->unpolish(this);
    style()->polish(this);
    update();
}

// Changing a dynamic property does not make Qt evaluate the style sheet again, so a later call
// shows only after a new polish, as in loadQSS. Rules appended earlier keep the old theme name.
void MXToolButton::setTheme(const QString &theme)
{
    setProperty("theme", theme);
    m_theme = theme;
}

void MXToolButton::setClassify(const QString &classify)
{
    setProperty("classify", classify);
    m_classify = classify;
}

void MXToolButton::setName(QString name)
{
    m_name = name;
}

QString MXToolButton::getName()
{
    return m_name;
}

void MXToolButton::setId(QString id)
{
    m_id = id;
}

QString MXToolButton::getId()
{
    return m_id;
}

void MXToolButton::setGroupId(int groupId)
{
    m_groupId = groupId;
}

int MXToolButton::getGroupId()
{
    return m_groupId;
}

void MXToolButton::appendRule(const QString &rule)
{
    // setStyleSheet replaces the whole sheet, so the existing text is put in front. Of rules with
    // the same selector the last one wins, which lets a repeated setter override its earlier call.
    setStyleSheet(styleSheet() + rule);
}

void MXToolButton::setTextColor(const QColor &color)
{
    appendRule(colorRule(kClass, kTextColor, m_theme, color));
}

void MXToolButton::setColor(const QColor &color)
{
    appendRule(colorRule(kClass, kColor, m_theme, color));
}

void MXToolButton::setHoverColor(const QColor &color)
{
    appendRule(colorRule(kClass, kHoverColor, m_theme, color));
}

void MXToolButton::setPressColor(const QColor &color)
{
    appendRule(colorRule(kClass, kPressColor, m_theme, color));
}

void MXToolButton::setEnabledColor(const QColor &color)
{
    appendRule(colorRule(kClass, kEnabledColor, m_theme, color));
}

void MXToolButton::setDisabledColor(const QColor &color)
{
    appendRule(colorRule(kClass, kDisabledColor, m_theme, color));
}

void MXToolButton::setCheckedColor(const QColor &color)
{
    appendRule(colorRule(kClass, kCheckedColor, m_theme, color));
}

void MXToolButton::setUnCheckedColor(const QColor &color)
{
    appendRule(colorRule(kClass, kUnCheckedColor, m_theme, color));
}

void MXToolButton::setWidth(int width)
{
    appendRule(intRule(kClass, kWidth, m_theme, width));
}

void MXToolButton::setHeight(int height)
{
    appendRule(intRule(kClass, kHeight, m_theme, height));
}

void MXToolButton::setSize(int width, int height)
{
    // Each arg() fills the lowest-numbered placeholder left, so the order must stay theme, width,
    // height.
    appendRule(forClass(kClass, kSize).arg(m_theme).arg(width).arg(height));
}

void MXToolButton::setBorder(int width)
{
    appendRule(intRule(kClass, kBorder, m_theme, width));
}

void MXToolButton::setBorders(int left, int top, int right, int bottom)
{
    appendRule(fourIntRule(kClass, kBorders, m_theme, left, top, right, bottom));
}

void MXToolButton::setRound(int radius)
{
    appendRule(intRule(kClass, kRound, m_theme, radius));
}

void MXToolButton::setRounds(int topLeft, int topRight, int bottomLeft, int bottomRight)
{
    // Corners run left to right, top before bottom, and not clockwise as in the CSS shorthand.
    appendRule(fourIntRule(kClass, kRounds, m_theme, topLeft, topRight, bottomLeft, bottomRight));
}

void MXToolButton::painterInfo(QColor &color)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRect(0, 0, width(), height());
}

bool MXToolButton::actionHasMenu()
{
    // A menu given to the button itself with setMenu does not count here.
    QAction *action = defaultAction();
    return action && action->menu();
}

void MXToolButton::mousePressEvent(QMouseEvent *event)
{
    QToolButton::mousePressEvent(event);
}

void MXToolButton::mouseReleaseEvent(QMouseEvent *event)
{
    QToolButton::mouseReleaseEvent(event);
}

void MXToolButton::enterEvent(QEvent *event)
{
    QToolButton::enterEvent(event);
}

void MXToolButton::leaveEvent(QEvent *event)
{
    QToolButton::leaveEvent(event);
}

void MXToolButton::paintEvent(QPaintEvent *event)
{
    QToolButton::paintEvent(event);
}
