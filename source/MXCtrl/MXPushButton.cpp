/*
 * Turns each styling call into style sheet text appended to the button's own sheet, and leaves the
 * drawing to QPushButton. The rule templates come from MXButtonStyleRules; kClass and m_theme fill
 * them in. setTheme() therefore has to come before the setters whose rules are meant for that
 * theme. Name, id and group id are plain storage for the caller.
 */
#include "MXPushButton.h"

#include "MXButtonStyleRules_p.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXTool.h"

#include <QPainter>
#include <QStyle>
#include <QVariant>

using namespace MXButtonStyleRules;

namespace {
const char kClass[] = "QPushButton";
}

MXPushButton::MXPushButton(QWidget *parent)
    : QPushButton(parent)
{
    // Both properties are set before loadQSS(), whose polish matches the sheet's selectors against
    // them.
    setTheme(QStringLiteral("primary"));
    setClassify(QStringLiteral("ribbion"));
    if (MXTheme *theme = MXThemeManager::instance()->theme())
        loadQSS(theme->resource(QStringLiteral("qss/qpushbutton.qss")));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void MXPushButton::loadQSS(const QString &path)
{
    MXTool::setModelSkin(this, path);
    // Qt does not match property selectors again by itself when a dynamic property changes;
    // dropping and renewing the polish forces it.
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void MXPushButton::setTheme(const QString &theme)
{
    setProperty("theme", theme);
    // This copy goes into later rules, so it must equal the property that the selectors are
    // matched against.
    m_theme = theme;
}

void MXPushButton::setClassify(const QString &classify)
{
    setProperty("classify", classify);
    m_classify = classify;
}

void MXPushButton::setName(QString name)
{
    m_name = name;
}

QString MXPushButton::getName()
{
    return m_name;
}

void MXPushButton::setId(QString id)
{
    m_id = id;
}

QString MXPushButton::getId()
{
    return m_id;
}

void MXPushButton::setGroupId(int groupId)
{
    m_groupId = groupId;
}

int MXPushButton::getGroupId()
{
    return m_groupId;
}

void MXPushButton::appendRule(const QString &rule)
{
    setStyleSheet(styleSheet() + rule);
}

void MXPushButton::setTextColor(const QColor &color)
{
    appendRule(colorRule(kClass, kTextColor, m_theme, color));
}

void MXPushButton::setColor(const QColor &color)
{
    appendRule(colorRule(kClass, kColor, m_theme, color));
}

void MXPushButton::setHoverColor(const QColor &color)
{
    appendRule(colorRule(kClass, kHoverColor, m_theme, color));
}

void MXPushButton::setPressColor(const QColor &color)
{
    appendRule(colorRule(kClass, kPressColor, m_theme, color));
}

void MXPushButton::setEnabledColor(const QColor &color)
{
    appendRule(colorRule(kClass, kEnabledColor, m_theme, color));
}

void MXPushButton::setDisabledColor(const QColor &color)
{
    appendRule(colorRule(kClass, kDisabledColor, m_theme, color));
}

void MXPushButton::setPadding(int left, int top, int right, int bottom)
{
    appendRule(fourIntRule(kClass, kPadding, m_theme, left, top, right, bottom));
}

void MXPushButton::setWidth(int width)
{
    appendRule(intRule(kClass, kWidth, m_theme, width));
}

void MXPushButton::setHeight(int height)
{
    appendRule(intRule(kClass, kHeight, m_theme, height));
}

void MXPushButton::setSize(int width, int height)
{
    // Each arg() fills the lowest-numbered marker left, so the calls must stay in the order theme,
    // width, height.
    appendRule(forClass(kClass, kSize).arg(m_theme).arg(width).arg(height));
}

void MXPushButton::setBorder(int width)
{
    appendRule(intRule(kClass, kBorder, m_theme, width));
}

void MXPushButton::setBorders(int left, int top, int right, int bottom)
{
    appendRule(fourIntRule(kClass, kBorders, m_theme, left, top, right, bottom));
}

void MXPushButton::setRound(int radius)
{
    appendRule(intRule(kClass, kRound, m_theme, radius));
}

// The bottom left corner comes before the bottom right one, unlike the clockwise order of CSS
// shorthands.
void MXPushButton::setRounds(int topLeft, int topRight, int bottomLeft, int bottomRight)
{
    appendRule(fourIntRule(kClass, kRounds, m_theme, topLeft, topRight, bottomLeft, bottomRight));
}

void MXPushButton::painterInfo(QColor &color)
{
    // Opens its own painter, so no other painter may be active on the button at the time.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRect(0, 0, width(), height());
}

void MXPushButton::mousePressEvent(QMouseEvent *event)
{
    // QAbstractButton sets the pressed state here and emits clicked() from the release; without
    // the two calls the button would not react to the mouse.
    QAbstractButton::mousePressEvent(event);
}

void MXPushButton::mouseReleaseEvent(QMouseEvent *event)
{
    QAbstractButton::mouseReleaseEvent(event);
}

void MXPushButton::enterEvent(QEvent *)
{
    // The repaint lets hover rules show and vanish with the mouse.
    update();
}

void MXPushButton::leaveEvent(QEvent *)
{
    update();
}

void MXPushButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
}
