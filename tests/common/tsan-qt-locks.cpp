// Lets ThreadSanitizer see Qt's locks, for runs by hand.
//
// The distribution's Qt is not built with ThreadSanitizer: QMutex::lock()
// and unlock() live in libQt5Core, so TSan sees no ordering between two
// threads that take the same QMutex and reports every member guarded by
// one.  Preloading this library wraps the calls our code makes into
// libQt5Core (QMutex lock, try-lock, unlock, QWaitCondition waits) with
// TSan's acquire and release annotations.  Qt's own internal locking stays
// invisible, so a race is only trusted when our locks order both sides.
//
//   g++ -shared -fPIC -O1 -o /tmp/tsan-qt-locks.so tests/common/tsan-qt-locks.cpp -ldl
//   cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIRVEX_SANITIZE=OFF \
//         -DCMAKE_CXX_FLAGS="-fsanitize=thread -O1" -DCMAKE_C_FLAGS="-fsanitize=thread -O1" \
//         -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread
//   cmake --build build-tsan --target tst_documentthreads tst_docviewrender
//   LD_PRELOAD=/tmp/tsan-qt-locks.so QT_QPA_PLATFORM=offscreen build-tsan/tests-bin/tst_docviewrender

#include <dlfcn.h>

extern "C" {
void __tsan_acquire(void *addr);
void __tsan_release(void *addr);
}

class QMutex;
class QDeadlineTimer;

namespace {

template <typename F>
F real(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// QDeadlineTimer is passed by value as two 64-bit integers and a type.
struct DeadlineBits
{
    long long t1;
    unsigned int t2;
    int type;
};

} // namespace

extern "C" {

void _ZN6QMutex4lockEv(QMutex *mutex)
{
    static auto next = real<void (*)(QMutex *)>("_ZN6QMutex4lockEv");
    next(mutex);
    __tsan_acquire(mutex);
}

bool _ZN6QMutex7tryLockEi(QMutex *mutex, int timeout)
{
    static auto next = real<bool (*)(QMutex *, int)>("_ZN6QMutex7tryLockEi");
    const bool locked = next(mutex, timeout);
    if (locked)
        __tsan_acquire(mutex);
    return locked;
}

void _ZN6QMutex6unlockEv(QMutex *mutex)
{
    static auto next = real<void (*)(QMutex *)>("_ZN6QMutex6unlockEv");
    __tsan_release(mutex);
    next(mutex);
}

bool _ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer(void *condition, QMutex *mutex, DeadlineBits deadline)
{
    static auto next =
        real<bool (*)(void *, QMutex *, DeadlineBits)>("_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    __tsan_release(mutex);
    const bool woken = next(condition, mutex, deadline);
    __tsan_acquire(mutex);
    return woken;
}

bool _ZN14QWaitCondition4waitEP6QMutexm(void *condition, QMutex *mutex, unsigned long ms)
{
    static auto next = real<bool (*)(void *, QMutex *, unsigned long)>("_ZN14QWaitCondition4waitEP6QMutexm");
    __tsan_release(mutex);
    const bool woken = next(condition, mutex, ms);
    __tsan_acquire(mutex);
    return woken;
}

} // extern "C"
