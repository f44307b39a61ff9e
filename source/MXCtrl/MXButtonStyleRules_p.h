/*
 * Turns style sheet templates into finished rule text. A rule starts from one of the constants at
 * the end; forClass puts the real class name in, and then a helper fills the theme into %1 and the
 * values into the places after it. The helper must match the template: colorRule for a colour,
 * intRule for one number, fourIntRule for four. No state is kept, so the caller holds the returned
 * text.
 */
#ifndef MXBUTTONSTYLERULES_P_H
#define MXBUTTONSTYLERULES_P_H

// The style rules that MXPushButton and MXToolButton append one at a time.
// Each rule selects the button class by its "theme" property, so a rule
// stays with the theme value the button had when the rule was added.

#include <QColor>
#include <QString>

#include "MXTool.h"

namespace MXButtonStyleRules {

// `format` is written for QPushButton; %1 is the theme, %2... the values.
inline QString forClass(const char *className, const char *format)
{
    QString rule = QString::fromLatin1(format);
    // Runs before any value is filled in, so a theme text that happens to contain the class name
    // is left alone.
    rule.replace(QLatin1String("QPushButton"), QLatin1String(className));
    return rule;
}

inline QString colorRule(const char *className, const char *format, const QString &theme, const QColor &color)
{
    // The two-argument arg() fills both places in one pass, so nothing inside the theme text is
    // taken for the place of the colour.
    return forClass(className, format).arg(theme, MXTool::colorToRgbA(color));
}

inline QString intRule(const char *className, const char *format, const QString &theme, int value)
{
    // Each arg() fills the lowest-numbered place left, so the theme must come first: kWidth with
    // theme "blue" and 80 gives QPushButton[theme="blue"]{width:80px}.
    return forClass(className, format).arg(theme).arg(value);
}

// The meaning of a to d comes from the template: left, top, right, bottom for kPadding and
// kBorders, but top-left, top-right, bottom-left, bottom-right for kRounds.
inline QString fourIntRule(const char *className, const char *format, const QString &theme, int a, int b, int c,
                           int d)
{
    return forClass(className, format).arg(theme).arg(a).arg(b).arg(c).arg(d);
}

constexpr const char kTextColor[] = "QPushButton[theme=\"%1\"]{color:%2}";
constexpr const char kColor[] = "QPushButton[theme=\"%1\"]{background-color:%2}";
// The state rules weigh the same in Qt's style sheets, so of two that match, the one appended last
// wins.
constexpr const char kHoverColor[] = "QPushButton[theme=\"%1\"]:hover{background-color:%2}";
constexpr const char kPressColor[] = "QPushButton[theme=\"%1\"]:pressed{background-color:%2}";
constexpr const char kCheckedColor[] = "QPushButton[theme=\"%1\"]:checked{background-color:%2}";
constexpr const char kUnCheckedColor[] = "QPushButton[theme=\"%1\"]:unchecked{background-color:%2}";
constexpr const char kEnabledColor[] = "QPushButton[theme=\"%1\"]:enabled{background-color:%2}";
constexpr const char kDisabledColor[] = "QPushButton[theme=\"%1\"]:disabled{background-color:%2}";
constexpr const char kPadding[] = "QPushButton[theme=\"%1\"]\t\t{padding-left: %2px;\t\tpadding-top:%3px;"
                                  "\t\tpadding-right:%4px; \t\tpadding-bottom:%5px;}";
constexpr const char kWidth[] = "QPushButton[theme=\"%1\"]{width:%2px}";
constexpr const char kHeight[] = "QPushButton[theme=\"%1\"]{height:%2px}";
// Two numbers, so neither intRule nor fourIntRule fits; it needs two arg() calls after the theme.
constexpr const char kSize[] = "QPushButton[theme=\"%1\"]{width:%2px;height:%3px;}";
constexpr const char kBorder[] = "QPushButton[theme=\"%1\"]{border-width:%2px;}";
constexpr const char kBorders[] = "QPushButton[theme=\"%1\"]\t\t{border-left-width: %2px;\t\tborder-top-width:%3px;"
                                  "\t\tborder-right-width:%4px; \t\tborder-bottom-width:%5px;}";
constexpr const char kRound[] = "QPushButton[theme=\"%1\"]{border-radius:%2px;}";
constexpr const char kRounds[] = "QPushButton[theme=\"%1\"]\t\t{border-top-left-radius: %2px;"
                                 "\t\tborder-top-right-radius:%3px;\t\tborder-bottom-left-radius:%4px; "
                                 "\t\tborder-bottom-right-radius:%5px;}";

} // namespace MXButtonStyleRules

#endif // MXBUTTONSTYLERULES_P_H
