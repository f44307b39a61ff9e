/*
 * Picks the layout rule for a text length and turns the stored numbers of a rule into bounded
 * ones.
 */
#include "FieldLayoutRule.h"

#include "FieldRecord.h"

int FieldLayoutRule::choose(const QList<stLayoutRule> &rules, int length)
{
    int best = -1;
    qint64 bestGap = 0;
    for (int i = 0; i < rules.size(); ++i) {
        // Widened first: a WrapLength near the lowest int minus the length would overflow. Length
        // 12 against 10, 20 and 15 gives gaps -2, 8 and 3, so index 2.
        const qint64 gap = qint64(rules.at(i).WrapLength) - length;
        if (gap > 0 && (best < 0 || gap < bestGap)) {
            best = i;
            bestGap = gap;
        }
    }
    return best;
}

int FieldLayoutRule::lineLength(const stLayoutRule &rule)
{
    return qBound(0, rule.CnLength, maxLineLength);
}

double FieldLayoutRule::fontPoints(const stLayoutRule &rule)
{
    return qBound(1.0, FieldRecord::readFloat(rule.FontSize), 1000.0);
}

double FieldLayoutRule::lineSpaceMM(const stLayoutRule &rule)
{
    return FieldRecord::clampLength(FieldRecord::readFloat(rule.WrapLineSpace));
}
