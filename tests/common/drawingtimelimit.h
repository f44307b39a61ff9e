// The engine's drawing time limit, set for the rest of a scope and put back
// to its default (0) at its end.
#ifndef DRAWINGTIMELIMIT_H
#define DRAWINGTIMELIMIT_H

#include "zel.h"

#include <QtGlobal>

namespace MirvexTest {

struct TimeLimit {
    explicit TimeLimit(qint64 ms) { zel_library_set_drawing_time_limit(ms); }
    ~TimeLimit() { zel_library_set_drawing_time_limit(0); }
    TimeLimit(const TimeLimit &) = delete;
    TimeLimit &operator=(const TimeLimit &) = delete;
};

} // namespace MirvexTest

#endif
