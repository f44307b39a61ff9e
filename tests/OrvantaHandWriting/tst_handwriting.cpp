// The handwriting library through its C interface: smoothing, the outline
// callbacks in both modes, the calls that must do nothing, and the shape of
// the shared library (exported names, dependencies).

#include "OrvantaHandWriting.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <cmath>
#include <dlfcn.h>
#include <vector>

extern "C" int c99check_strokeEvents(void);

namespace {

// Everything the callbacks delivered, as short words, plus the points.
struct Recorder
{
    QStringList events;
    std::vector<float> moves;      // x, y of each move-to
    std::vector<float> beziers;    // six numbers of each curve
    int composeCount = -1;
    std::vector<int> composeTypes;
};

Recorder *rec(void *user)
{
    return static_cast<Recorder *>(user);
}

const ovLineListener kListener = {
    [](void *u) { rec(u)->events << "begin"; },
    [](void *u) { rec(u)->events << "prepare"; },
    [](float x, float y, void *u) {
        rec(u)->events << "M";
        rec(u)->moves.insert(rec(u)->moves.end(), {x, y});
    },
    [](float x1, float y1, float x2, float y2, float x3, float y3, void *u) {
        rec(u)->events << "B";
        rec(u)->beziers.insert(rec(u)->beziers.end(), {x1, y1, x2, y2, x3, y3});
    },
    [](void *u) { rec(u)->events << "close"; },
    [](void *u) { rec(u)->events << "fill"; },
    [](void *u) { rec(u)->events << "end"; },
    [](int count, int *types, float *, float *, float *, float *, float *, float *, void *u) {
        rec(u)->events << "compose";
        rec(u)->composeCount = count;
        rec(u)->composeTypes.assign(types, types + count);
    },
};

struct Handle
{
    ovHandwriting h = nullptr;
    Handle() { ovCreateHandwriting(&h); }
    ~Handle() { ovFreeHandwriting(h); }
};

// A straight stroke of n points 10 units apart along x, pressure 1.
void feedStroke(ovHandwriting h, int n, bool redrawAtUp = true)
{
    ovLineDown(h, 0, 0, 1);
    for (int i = 1; i < n - 1; ++i)
        ovLineMove(h, false, 10.0f * i, 0, 1);
    if (n > 1)
        ovLineUp(h, redrawAtUp, 10.0f * (n - 1), 0, 1);
}

// The filter written out from its definition, in doubles.
const double kW[6] = {0.1999519, 0.1750641, 0.11933498, 0.06515636, 0.029321121, 0.01114744};
const double kS[6] = {0.1999519, 0.5500801, 0.78875005, 0.9190628, 0.97770506, 0.99999994};

std::vector<double> referenceSmooth(const std::vector<double> &in)
{
    const int n = int(in.size());
    std::vector<double> out = in;
    const int lo = std::min(5, n / 2);
    const int hi = std::max(n - 6, n / 2);
    for (int i = lo; i < n; ++i) {
        const int h = i < hi ? 5 : std::min(n - i - 1, 5);
        double sum = 0;
        for (int j = -h; j <= h; ++j)
            sum += kW[std::abs(j)] * in[size_t(i + j)];
        out[size_t(i)] = i < hi ? sum : sum / kS[h];
    }
    return out;
}

} // namespace

class tst_Handwriting : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void nullCalls();
    void smoothing_data();
    void smoothing();
    void elementSequence_data();
    void elementSequence();
    void firstPieceGeometry();
    void composeLayout_data();
    void composeLayout();
    void invalidateRepeats();
    void shortStrokes();
    void noListenerAndNullEntries();
    void cCaller();
    void exportedNames();
    void dependencies();
};

void tst_Handwriting::defaults()
{
    Handle pen;
    QVERIFY(pen.h);
    float width = 0;
    bool compose = true;
    ovGetPenWidth(pen.h, &width);
    ovGetCompose(pen.h, &compose);
    QCOMPARE(width, 4.2f);
    QCOMPARE(compose, false);
    ovSetPenWidth(pen.h, 7.5f);
    ovSetCompose(pen.h, true);
    ovGetPenWidth(pen.h, &width);
    ovGetCompose(pen.h, &compose);
    QCOMPARE(width, 7.5f);
    QCOMPARE(compose, true);
}

void tst_Handwriting::nullCalls()
{
    // A null handle makes every call a no-op; null out-pointers too.
    ovFreeHandwriting(nullptr);
    ovSetLineListener(nullptr, &kListener, nullptr);
    ovSetPenWidth(nullptr, 3);
    ovLineDown(nullptr, 1, 2, 1);
    ovLineMove(nullptr, true, 1, 2, 1);
    ovLineUp(nullptr, true, 1, 2, 1);
    ovSetCompose(nullptr, true);
    ovInvalidate(nullptr);
    float width = -1;
    bool compose = true;
    ovGetPenWidth(nullptr, &width);
    ovGetCompose(nullptr, &compose);
    QCOMPARE(width, -1.0f);
    QCOMPARE(compose, true);
    Handle pen;
    ovGetPenWidth(pen.h, nullptr);
    ovGetCompose(pen.h, nullptr);
    ovCreateHandwriting(nullptr);
}

void tst_Handwriting::smoothing_data()
{
    QTest::addColumn<QVector<double>>("xs");
    QTest::newRow("one") << QVector<double>{37};
    QTest::newRow("two") << QVector<double>{37, 90};
    QTest::newRow("three") << QVector<double>{10, 40, 25};
    QTest::newRow("twelve") << QVector<double>{3, 17, 12, 40, 41, 58, 60, 77, 71, 90, 104, 99};
    QTest::newRow("constant") << QVector<double>(15, 250.0);
}

void tst_Handwriting::smoothing()
{
    // The smoothed x values come back as the outline's points: with y = 0,
    // constant pressure and the pen width 0 every half-width vector is zero,
    // so a piece's move-to is A and its curve ends are M or Q.  The last
    // point Q is the smoothed last x; each piece's second curve ends at the
    // midpoint M of smoothed x[j-1] and x[j].
    QFETCH(QVector<double>, xs);
    const int n = xs.size();
    std::vector<double> scaled;
    for (double x : xs)
        scaled.push_back(double(float(x) / 2048.0f));
    const std::vector<double> smooth = referenceSmooth(scaled);
    std::vector<double> expect;
    for (double v : smooth)
        expect.push_back(v * 2048.0);

    // Direct checks of the hand-computed cases.
    if (n == 3) {
        QVERIFY(std::fabs(expect[0] - 10) < 1e-4);
        QVERIFY(std::fabs(expect[1] - (0.1999519 * 40 + 0.1750641 * 35) / 0.5500801) < 1e-4);
        QVERIFY(std::fabs(expect[2] - 25) < 1e-4);
    }
    Handle pen;
    Recorder r;
    ovSetLineListener(pen.h, &kListener, &r);
    ovSetPenWidth(pen.h, 0);
    ovLineDown(pen.h, float(xs[0]), 0, 1);
    for (int i = 1; i < n - 1; ++i)
        ovLineMove(pen.h, false, float(xs[i]), 0, 1);
    if (n >= 2)
        ovLineUp(pen.h, false, float(xs[n - 1]), 0, 1);
    ovInvalidate(pen.h);
    if (n <= 2) {
        // Too short for an outline: the filter is not reached, nothing comes.
        QVERIFY(r.moves.empty());
        return;
    }
    const auto close = [](double got, double want) {
        return std::fabs(got - want) <= 1e-6 * std::max(1.0, std::fabs(want));
    };
    // Q, the end of the last piece's first curve.
    const size_t lastFirstCurve = r.beziers.size() - 18;
    QVERIFY2(close(r.beziers[lastFirstCurve + 4], expect[size_t(n - 1)]),
             qPrintable(QString::number(r.beziers[lastFirstCurve + 4], 'g', 9)));
    // M of each full piece.
    for (int j = 2; j <= n - 2; ++j) {
        const size_t curve = size_t(j - 2) * 24;
        const double m = (expect[size_t(j - 1)] + expect[size_t(j)]) / 2 + (j == 2 ? 0.05 : 0.0);
        QVERIFY2(close(r.beziers[curve + 4], m), qPrintable(QStringLiteral("piece %1").arg(j)));
    }
    if (QTest::currentDataTag() == QLatin1String("constant")) {
        // Constant stays constant at the tail, scaled by the kernel sum in
        // the middle.
        QVERIFY(close(r.beziers[lastFirstCurve + 4], 250));
        QVERIFY(close(r.beziers[size_t(6 - 2) * 24 + 4], 250 * 0.99999994));
    }
}

void tst_Handwriting::elementSequence_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<QString>("outline");
    QTest::newRow("3") << 3 << "prepare M B B B close fill";
    QTest::newRow("4") << 4 << "prepare M B B B B close M B B B close fill";
}

void tst_Handwriting::elementSequence()
{
    QFETCH(int, points);
    QFETCH(QString, outline);
    // Per-element mode at the release.
    Handle pen;
    Recorder r;
    ovSetLineListener(pen.h, &kListener, &r);
    feedStroke(pen.h, points);
    QCOMPARE(r.events.join(' '), "begin " + outline + " end");
    // Compose mode through the same stroke again.
    Recorder c;
    ovSetLineListener(pen.h, &kListener, &c);
    ovSetCompose(pen.h, true);
    ovInvalidate(pen.h);
    QCOMPARE(c.events.join(' '), QStringLiteral("begin compose end"));
    QCOMPARE(c.composeCount, 6 * points - 11);
}

void tst_Handwriting::firstPieceGeometry()
{
    // (0,0) (10,0) (20,0) at pressure 1: smoothing keeps a straight even
    // line; the first two points get 0.1 on x; the half width is 2.1 (pen
    // 4.2) pointing along +x, its perpendicular (0, -2.1).
    Handle pen;
    Recorder r;
    ovSetLineListener(pen.h, &kListener, &r);
    feedStroke(pen.h, 3);
    QCOMPARE(int(r.moves.size()), 2);
    QVERIFY(std::fabs(r.moves[0] - 0.1f) < 1e-4);
    QVERIFY(std::fabs(r.moves[1] + 2.1f) < 1e-3);
    // The first curve runs to the stroke's last point.
    QVERIFY(std::fabs(r.beziers[4] - 20) < 1e-4);
    QVERIFY(std::fabs(r.beziers[5]) < 1e-4);
    // The back cap ends where the piece began.
    QCOMPARE(r.beziers[16], r.moves[0]);
    QCOMPARE(r.beziers[17], r.moves[1]);
}

void tst_Handwriting::composeLayout_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<QVector<int>>("types");
    QTest::newRow("3") << 3 << QVector<int>{0, 1, 2, 2, 2, 3, 4};
    QTest::newRow("4") << 4 << QVector<int>{0, 1, 2, 2, 2, 2, 3, 1, 2, 2, 2, 3, 4};
    QTest::newRow("5") << 5 << QVector<int>();
    QTest::newRow("12") << 12 << QVector<int>();
    QTest::newRow("40") << 40 << QVector<int>();
}

void tst_Handwriting::composeLayout()
{
    QFETCH(int, points);
    QFETCH(QVector<int>, types);
    Handle pen;
    Recorder r;
    ovSetLineListener(pen.h, &kListener, &r);
    ovSetCompose(pen.h, true);
    feedStroke(pen.h, points);
    QCOMPARE(r.events.join(' '), QStringLiteral("begin compose end"));
    QCOMPARE(r.composeCount, 6 * points - 11);
    if (!types.isEmpty())
        QCOMPARE(QVector<int>(r.composeTypes.begin(), r.composeTypes.end()), types);
    // Every full piece: move-to, four curves, close; then the last piece.
    QCOMPARE(r.composeTypes.front(), 0);
    for (int s = 0; s < points - 3; ++s)
        QCOMPARE(QVector<int>(r.composeTypes.begin() + 6 * s + 1, r.composeTypes.begin() + 6 * s + 7),
                 (QVector<int>{1, 2, 2, 2, 2, 3}));
    QCOMPARE(QVector<int>(r.composeTypes.end() - 6, r.composeTypes.end()), (QVector<int>{1, 2, 2, 2, 3, 4}));
}

void tst_Handwriting::invalidateRepeats()
{
    Handle pen;
    Recorder first;
    Recorder second;
    ovLineDown(pen.h, 5, 5, 0.3f);
    const float xs[] = {9, 20, 34, 35, 60, 61, 88};
    for (float x : xs)
        ovLineMove(pen.h, false, x, x / 2, 0.8f);
    ovLineUp(pen.h, false, 90, 40, 0.1f);
    ovSetLineListener(pen.h, &kListener, &first);
    ovInvalidate(pen.h);
    ovSetLineListener(pen.h, &kListener, &second);
    ovInvalidate(pen.h);
    QCOMPARE(first.events, second.events);
    QVERIFY(first.moves == second.moves);
    QVERIFY(first.beziers == second.beziers);
    QCOMPARE(first.events.first(), QStringLiteral("begin"));
    QCOMPARE(first.events.last(), QStringLiteral("end"));
}

void tst_Handwriting::shortStrokes()
{
    Handle pen;
    Recorder r;
    ovSetLineListener(pen.h, &kListener, &r);
    ovLineDown(pen.h, 1, 1, 1);
    ovInvalidate(pen.h);
    QCOMPARE(r.events.join(' '), QStringLiteral("begin begin end"));
    r.events.clear();
    ovLineUp(pen.h, true, 4, 4, 1);
    QCOMPARE(r.events.join(' '), QStringLiteral("end"));
    // Two equal points in a row: the zero step gives a zero half width, no
    // division by zero.
    Recorder same;
    ovSetLineListener(pen.h, &kListener, &same);
    ovLineDown(pen.h, 50, 50, 1);
    ovLineMove(pen.h, false, 50, 50, 1);
    ovLineUp(pen.h, true, 50, 50, 1);
    for (float v : same.beziers)
        QVERIFY(std::isfinite(v));
    QCOMPARE(same.moves.size(), size_t(2));
}

void tst_Handwriting::noListenerAndNullEntries()
{
    Handle pen;
    feedStroke(pen.h, 20);
    ovInvalidate(pen.h);
    // A table with holes: the set entries are called, the null ones skipped.
    Recorder r;
    ovLineListener partial = {};
    partial.strokeBeginning = kListener.strokeBeginning;
    partial.fillPath = kListener.fillPath;
    ovSetLineListener(pen.h, &partial, &r);
    ovInvalidate(pen.h);
    ovSetCompose(pen.h, true);
    ovInvalidate(pen.h);
    QCOMPARE(r.events.join(' '), QStringLiteral("begin fill begin"));
    // A null table switches everything off.
    ovSetLineListener(pen.h, nullptr, &r);
    ovInvalidate(pen.h);
    QCOMPARE(r.events.size(), 3);
}

void tst_Handwriting::cCaller()
{
    QCOMPARE(c99check_strokeEvents(), 5);
}

void tst_Handwriting::exportedNames()
{
    void *lib = dlopen(HANDWRITING_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(lib, dlerror());
    const char *names[] = {"ovCreateHandwriting", "ovFreeHandwriting", "ovSetPenWidth", "ovGetPenWidth",
                           "ovSetLineListener", "ovLineDown", "ovLineMove", "ovLineUp",
                           "ovSetCompose", "ovGetCompose", "ovInvalidate"};
    for (const char *name : names)
        QVERIFY2(dlsym(lib, name), name);
    // Nothing of the implementation leaks out.
    QVERIFY(!dlsym(lib, "_ZN10CSmoothPen12SmoothFilterERSt6vectorIfSaIfEE"));
    dlclose(lib);

    const QString nm = QStandardPaths::findExecutable(QStringLiteral("nm"));
    if (nm.isEmpty())
        QSKIP("nm (binutils) is not installed");
    QProcess proc;
    proc.start(nm, {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(HANDWRITING_LIBRARY)});
    QVERIFY(proc.waitForFinished(30000));
    QStringList defined;
    for (const QString &line : QString::fromLatin1(proc.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(' ', Qt::SkipEmptyParts);
        // Version nodes (type A) are not names of the library.
        if (parts.size() >= 3 && parts.at(1) != QLatin1String("A"))
            defined << parts.at(2);
    }
    defined.sort();
    QStringList expected;
    for (const char *name : names)
        expected << QString::fromLatin1(name);
    expected.sort();
    QCOMPARE(defined, expected);
}

void tst_Handwriting::dependencies()
{
    const QString readelf = QStandardPaths::findExecutable(QStringLiteral("readelf"));
    if (readelf.isEmpty())
        QSKIP("readelf (binutils) is not installed");
    QProcess proc;
    proc.start(readelf, {QStringLiteral("-d"), QStringLiteral(HANDWRITING_LIBRARY)});
    QVERIFY(proc.waitForFinished(30000));
    const QString out = QString::fromLatin1(proc.readAllStandardOutput());
    const QRegularExpression needed(QStringLiteral("\\(NEEDED\\).*\\[(.*)\\]"));
    QStringList libs;
    for (auto it = needed.globalMatch(out); it.hasNext();)
        libs << it.next().captured(1);
    QVERIFY(!libs.isEmpty());
    for (const QString &lib : libs) {
        QVERIFY2(!lib.contains(QLatin1String("Qt"), Qt::CaseInsensitive), qPrintable(lib));
        QVERIFY2(!lib.startsWith(QLatin1String("MX")) && !lib.startsWith(QLatin1String("OVDoc")),
                 qPrintable(lib));
    }
}

QTEST_GUILESS_MAIN(tst_Handwriting)
#include "tst_handwriting.moc"
