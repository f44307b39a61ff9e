// Texts a test saw shown (message boxes, labels), written whole into a
// failure's message.  QCOMPARE of two lists of texts names only their
// sizes when those differ, nothing of what was shown, and writes Chinese
// as \u escapes; these say both lists as they read.
#ifndef SHOWNTEXTS_H
#define SHOWNTEXTS_H

#include <QByteArray>
#include <QStringList>
#include <QtTest>

namespace MirvexTest {

// "\"保存失败！ / /tmp/a.ofd\", \"是否保存…\"", or "nothing": each text in
// quotes, its lines joined by " / ".
inline QString shownTexts(const QStringList &texts)
{
    if (texts.isEmpty())
        return QStringLiteral("nothing");
    QStringList quoted;
    for (QString text : texts)
        quoted << QLatin1Char('"') + text.replace(QLatin1Char('\n'), QStringLiteral(" / ")) + QLatin1Char('"');
    return quoted.join(QStringLiteral(", "));
}

// A failure's message: what was shown, and what was expected.
inline QByteArray textsDiffer(const QStringList &shown, const QStringList &expected)
{
    return QStringLiteral("shown: %1\n   expected: %2").arg(shownTexts(shown), shownTexts(expected)).toUtf8();
}

} // namespace MirvexTest

// QCOMPARE for lists of texts, saying both whole when they differ.  Each
// argument is read once (boxes.take() may be one).
#define MX_COMPARE_TEXTS(shown, expected) \
    do { \
        const QStringList mxShown_ = (shown); \
        const QStringList mxExpected_ = (expected); \
        QVERIFY2(mxShown_ == mxExpected_, MirvexTest::textsDiffer(mxShown_, mxExpected_).constData()); \
    } while (false)

// How many texts were shown, saying them when that is not `count`.
#define MX_COMPARE_TEXT_COUNT(shown, count) \
    do { \
        const QStringList mxShown_ = (shown); \
        const int mxCount_ = (count); \
        QVERIFY2(mxShown_.size() == mxCount_, \
                 QStringLiteral("%1 shown, expected %2: %3") \
                     .arg(mxShown_.size()) \
                     .arg(mxCount_) \
                     .arg(MirvexTest::shownTexts(mxShown_)) \
                     .toUtf8() \
                     .constData()); \
    } while (false)

// The same for one text: QCOMPARE of two QStrings writes Chinese as \u
// escapes.
#define MX_COMPARE_TEXT(shown, expected) \
    do { \
        const QString mxShownText_ = (shown); \
        const QString mxExpectedText_ = (expected); \
        QVERIFY2(mxShownText_ == mxExpectedText_, \
                 MirvexTest::textsDiffer(QStringList{mxShownText_}, QStringList{mxExpectedText_}).constData()); \
    } while (false)

#endif // SHOWNTEXTS_H
