// Long values for the tests of the lines that edit them: a text of a given
// length, and how a value read back differs from it.
#ifndef LONGVALUE_H
#define LONGVALUE_H

#include <QString>

namespace LongValue {

// A text of `size` characters, Chinese and Latin, with a character beyond
// the plane (a surrogate pair) across the toolkit's line's 32,767th.
inline QString text(int size)
{
    const QString words = QStringLiteral("合同编号 No. 12 甲方乙方签章 ");
    QString value = words.repeated(size / words.size() + 1).left(size);
    if (size > 32768)
        value.replace(32766, 2, QStringLiteral("\U00020000"));
    return value;
}

// How `got` differs from `expected`, for a failure message.
inline QString difference(const QString &got, const QString &expected)
{
    int at = 0;
    while (at < got.size() && at < expected.size() && got.at(at) == expected.at(at))
        ++at;
    return QStringLiteral("%1 characters where %2 were stored, the first difference at %3")
        .arg(got.size())
        .arg(expected.size())
        .arg(at);
}

} // namespace LongValue

#endif // LONGVALUE_H
