// What a check inside a loop was at when it failed.  QtTest's failure
// message names the test function and its row; the loop's own case (the
// zoom drawn at, the run made) would be missing from a bare
// "Actual (missing.first): 0  Expected (1): 1".  Placed at the top of the
// loop's body, this says it right after the failure:
//
//     for (const float zoom : {1.0f, 4.0f}) {
//         MX_FAILURE_CONTEXT("at zoom %g", double(zoom));
//         QCOMPARE(...);
//
#ifndef FAILURECONTEXT_H
#define FAILURECONTEXT_H

#include <QScopeGuard>
#include <QtTest>

#define MX_FAILURE_CONTEXT_JOIN2(a, b) a##b
#define MX_FAILURE_CONTEXT_JOIN(a, b) MX_FAILURE_CONTEXT_JOIN2(a, b)
#define MX_FAILURE_CONTEXT(...) \
    const auto MX_FAILURE_CONTEXT_JOIN(mxFailureContext_, __LINE__) = qScopeGuard([&] { \
        if (QTest::currentTestFailed()) \
            qWarning(__VA_ARGS__); \
    })

#endif // FAILURECONTEXT_H
