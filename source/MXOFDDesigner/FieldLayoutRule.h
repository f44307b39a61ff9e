// Which layout rule of a text field serves a text, and the rule's numbers
// as painting may use them.  Free of widgets, so that the generator of
// filled documents chooses as the designer shows.
//
// A rule serves texts shorter than its WrapLength; of those that serve, the
// one whose WrapLength is closest above the length wins, the first in list
// order on a tie.  Rules come from records, so their numbers are bounded
// here: a line is at most 1,000 characters and a font size 1 to 1,000 pt.
#ifndef FIELDLAYOUTRULE_H
#define FIELDLAYOUTRULE_H

#include "stLayoutRule.h"

class FieldLayoutRule
{
public:
    // The index of the rule that serves a text of `length` characters, or
    // -1 when none does.
    static int choose(const QList<stLayoutRule> &rules, int length);
    // Characters per line, within 0 … maxLineLength.
    static int lineLength(const stLayoutRule &rule);
    // The font size in points, within 1 … 1000.
    static double fontPoints(const stLayoutRule &rule);
    // The extra line distance in millimetres (0 for text that is no number).
    static double lineSpaceMM(const stLayoutRule &rule);

    static constexpr int maxLineLength = 1000;
};

#endif // FIELDLAYOUTRULE_H
