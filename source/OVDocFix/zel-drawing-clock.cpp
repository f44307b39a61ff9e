/*
 * zel-drawing-clock.cpp: the watchdog that ends a drawing whose thread has
 * spent its processor time (see zel-drawing-clock.h).
 *
 * Drawings under way are kept in a list under a lock.  The watchdog sleeps
 * until the soonest moment any of them could run out (a thread cannot
 * spend more processor time than the time that passes), then reads their
 * clocks; a drawing found over its time has its cookie set to abort.  A
 * page drawn within a second never wakes it.
 *
 * A drawing also adds up what its calls weigh (ofd-charge.cpp): the work
 * it has taken on, known mostly before its pixels are made, as a page's
 * lists are recorded before they are replayed.  One that has taken on far
 * more than its time can do will be cut short whatever happens, and
 * spending all its time on it only keeps the user waiting for a page that
 * will be incomplete anyway: such a drawing is given a third of its time.
 * The weights come within about twice the real work, mostly above it, so
 * only a drawing foreseen at more than ENGINE_FORESEEN_TIMES its time is
 * ended early, at a third of the plain limit (a large picture's longer
 * limit is for pages that can be drawn whole); a real page of 100,000
 * paths is foreseen at about half its time at zoom 1, less larger.
 */
#include "zel-drawing-clock.h"
#include "zel.h"

#include <algorithm>
#include <errno.h>
#include <math.h>
#include <new>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

int64_t ofd_drawing_time_limit(void);

struct engine_drawing {
    fz_cookie cookie;
    clockid_t clock;
    int64_t deadline = 0;  /* the thread's processor time, ns; 0: no clock */
    double stretch = 1;    /* the time limit's multiple for the picture's size */
    double granted = 1;    /* the multiple given so far (1 while recording) */
    int expired = 0;       /* written by the watchdog */
    double scale = 0;
    double pixels = 0;     /* of the picture made (0: not told) */
    /* A picture made band by band: its device space from the recorded
     * one, its pixels and the rows of each band (0: made whole). */
    fz_matrix band_ctm = fz_identity;
    fz_irect band_area = fz_empty_irect;
    int band_rows = 0;
    /* The page view's blocks that share the lists recorded: their rows,
     * of the page's width (see engine_drawing_blocks; 0: none). */
    fz_matrix block_ctm = fz_identity;
    fz_irect block_area = fz_empty_irect;
    int block_rows = 0;
    bool blocks_unaligned = false;
    double held_peak = 0;  /* the most the containers in force held, made so */
    double mapped_peak = 0; /* and the most they mapped on the draw device */
    /* The most bytes a row the containers in force held that fit only in
     * bands of fewer rows (0: none needed them). */
    double fit_row_bytes = 0;
    double whole = 0;      /* pixels of all its pictures (a page's tiles; 0: `pixels`) */
    /* What the picture would cost besides made at once, when weighed as
     * bands: counted while it is to be made so. */
    double at_once = 0;
    bool band_needed = false; /* a call too heavy for the picture made at once */
    double peak = 0;       /* the heaviest device call noted */
    bool refused = false;  /* a call was left out for its weight */
    double share = 1;      /* the part of the page's work the picture draws */
    double foreseen = 0;   /* the work taken on so far, in units */
    double noted = 0;      /* of it, the calls made (engine_drawing_note_call) */
    double projected = 0;  /* what the rest is expected to weigh */
    double reading = 0;    /* the interpreter's own work, at any size */
    int64_t started = 0;   /* the thread's processor time at the start, ns */
    bool early = false;    /* foreseen past its time: given a third of it */
    /* Left something out for what its groups and clips in force would
     * hold: it cannot be drawn whole at this size, and its pixels are
     * judged against the plain limit. */
    bool held_back = false;
    fz_point window = {0, 0}; /* of the pictures its lists are replayed into */
    bool recording = false; /* recording the page's lists (until extend or restart) */
    int aborted = 0;       /* stopped by engine_abort_drawings_of */
    /* A picture made in bands whose time ran out in one: the processor
     * time each band below it gets, ns (0: none cut). */
    int64_t band_share = 0;
    const void *owner = nullptr; /* the document drawn, for aborting */
    pthread_t thread;      /* that draws it */
    double most_foreseen_ms = 0; /* the most its forecast foresaw, for tests */
    double early_given_ms = 0;   /* its time from its start once ended early, for tests */
    int64_t carried_ns = 0;      /* spent by the drawings it went on from (take_over) */
    double pixels_given_ms = -1; /* given its pixels once its lists were done, for tests */
    engine_drawing *outer = nullptr; /* the thread's drawing before it (none in use) */
    engine_drawing *next = nullptr;  /* in the watchdog's list */
};

/* A drawing foreseen at more than this many times its time limit is
 * ended at a third of it. */
static const double ENGINE_FORESEEN_TIMES = 1.5;
static const double ENGINE_EARLY_PART = 1.0 / 3;
/* A block of the page view ended early gets its area's share of that
 * time, no less than this part of it: the blocks a window shows together
 * end within about the time of one picture of the page, instead of each
 * taking the whole of it (a page of 5,000 extended radial shadings at
 * zoom 4: 3.8 s for the window's blocks). */
static const double ENGINE_EARLY_LEAST_SHARE = 0.15;

namespace {
/* The time a drawing ended early is given, in ns. */
int64_t early_ns(const engine_drawing *d)
{
    const double share = d->share < 1 ? fmax(d->share, ENGINE_EARLY_LEAST_SHARE) : 1;
    return (int64_t)((double)ofd_drawing_time_limit() * 1e6 * ENGINE_EARLY_PART * share);
}
} // namespace

namespace {

pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_wake;
bool g_started = false;
engine_drawing *g_drawings = nullptr;
/* When the watchdog wakes next (CLOCK_MONOTONIC ns), INT64_MAX: not until
 * told. */
int64_t g_wake_at = INT64_MAX;

thread_local engine_drawing *t_drawing = nullptr;
/* The forecast of the last drawing that ended on the thread, for tests. */
thread_local bool t_last_seen = false;
thread_local zel_drawing_forecast_for_test t_last = {0, 0, 0, 0, 0, 0, -1};

void (*g_test_hook)(void *) = nullptr;
void *g_test_hook_arg = nullptr;
void (*g_raster_hook)(void *) = nullptr;
void *g_raster_hook_arg = nullptr;

int64_t clock_ns(clockid_t clock)
{
    struct timespec ts;
    if (clock_gettime(clock, &ts) != 0)
        return -1;
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

void *watchdog(void *)
{
    pthread_mutex_lock(&g_lock);
    for (;;) {
        int64_t soonest = INT64_MAX;
        for (engine_drawing *d = g_drawings; d; d = d->next) {
            if (!d->deadline || __atomic_load_n(&d->expired, __ATOMIC_RELAXED))
                continue;
            const int64_t used = clock_ns(d->clock);
            if (used < 0)
                continue;
            const int64_t left = d->deadline - used;
            if (left <= 0) {
                __atomic_store_n(&d->expired, 1, __ATOMIC_RELAXED);
                __atomic_store_n(&d->cookie.abort, 1, __ATOMIC_RELAXED);
            } else if (left < soonest) {
                soonest = left;
            }
        }
        if (soonest == INT64_MAX) {
            g_wake_at = INT64_MAX;
            pthread_cond_wait(&g_wake, &g_lock);
            continue;
        }
        /* A little past the soonest moment: the clock is then read once. */
        const int64_t wait = soonest + soonest / 64 + 100000;
        g_wake_at = clock_ns(CLOCK_MONOTONIC) + wait;
        struct timespec until;
        until.tv_sec = (time_t)(g_wake_at / 1000000000);
        until.tv_nsec = (long)(g_wake_at % 1000000000);
        pthread_cond_timedwait(&g_wake, &g_lock, &until);
    }
    return nullptr;
}

/* A forked child has no watchdog: it starts its own when it draws. */
void after_fork_in_child()
{
    pthread_mutex_init(&g_lock, nullptr);
    g_started = false;
    g_drawings = nullptr;
    g_wake_at = INT64_MAX;
}

/* Starts the watchdog on first use; under g_lock.  False when no thread
 * can be made (drawings then go unbounded by the clock). */
bool start_watchdog()
{
    if (g_started)
        return true;
    static bool forks_handled = false;
    if (!forks_handled) {
        pthread_atfork(nullptr, nullptr, after_fork_in_child);
        forks_handled = true;
    }
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&g_wake, &attr);
    pthread_condattr_destroy(&attr);
    pthread_attr_t thread_attr;
    pthread_attr_init(&thread_attr);
    pthread_attr_setdetachstate(&thread_attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&thread_attr, 64 * 1024);
    pthread_t thread;
    g_started = pthread_create(&thread, &thread_attr, watchdog, nullptr) == 0;
    pthread_attr_destroy(&thread_attr);
    return g_started;
}

/* The drawing's time limit, in ns. */
int64_t limit_ns(const engine_drawing *d)
{
    return (int64_t)((double)ofd_drawing_time_limit() * 1e6 * d->granted);
}

/* Lists the drawing, so that it can be aborted, and gives it its clock
 * when its thread's can be read (a drawing without one has deadline 0). */
void enlist(engine_drawing *d)
{
    const int64_t limit_ms = ofd_drawing_time_limit();
    int64_t used = -1;
    if (limit_ms > 0 && pthread_getcpuclockid(pthread_self(), &d->clock) == 0)
        used = clock_ns(d->clock);
    pthread_mutex_lock(&g_lock);
    if (used >= 0 && start_watchdog()) {
        d->started = used;
        d->deadline = used + limit_ns(d);
        /* Wake the watchdog when it sleeps past this drawing's soonest end. */
        if (g_wake_at > clock_ns(CLOCK_MONOTONIC) + limit_ns(d))
            pthread_cond_signal(&g_wake);
    }
    d->next = g_drawings;
    g_drawings = d;
    pthread_mutex_unlock(&g_lock);
}

void delist(engine_drawing *d)
{
    pthread_mutex_lock(&g_lock);
    for (engine_drawing **at = &g_drawings; *at; at = &(*at)->next) {
        if (*at == d) {
            *at = d->next;
            break;
        }
    }
    pthread_mutex_unlock(&g_lock);
}

} // namespace

/* Pixels of the reference raster: A4 at 96 dpi. */
static const double kReferencePixels = 794.0 * 1123.0;

engine_drawing_scope::engine_drawing_scope(double scale, double pixels, bool records, double share)
    : own_(nullptr), active_(t_drawing)
{
    if (active_)
        return;
    own_ = new (std::nothrow) engine_drawing;
    if (!own_)
        return;
    memset(&own_->cookie, 0, sizeof own_->cookie);
    own_->thread = pthread_self();
    own_->scale = scale;
    own_->pixels = pixels > 0 && isfinite(pixels) ? pixels : 0;
    own_->share = share > 0 && share < 1 ? share : 1;
    /* A real page's rasterising grows between its rows (the zoom) and its
     * pixels (the zoom squared): the limit grows with the zoom to the
     * power 1.5. */
    if (pixels > kReferencePixels && isfinite(pixels))
        own_->stretch = pow(pixels / kReferencePixels, 0.75);
    /* Recording costs the same at any size: it gets the plain limit, and
     * the pixels the rest (extend). */
    own_->granted = records ? 1 : own_->stretch;
    own_->recording = records;
    enlist(own_);
    own_->outer = t_drawing;
    t_drawing = active_ = own_;
    if (void (*hook)(void *) = __atomic_load_n(&g_test_hook, __ATOMIC_ACQUIRE))
        hook(__atomic_load_n(&g_test_hook_arg, __ATOMIC_ACQUIRE));
}

engine_drawing_scope::~engine_drawing_scope()
{
    if (!own_)
        return;
    delist(own_);
    t_last.foreseen_ms = own_->most_foreseen_ms;
    t_last.ended_early = own_->early;
    t_last.given_ms = own_->deadline ? (double)(own_->deadline - own_->started) / 1e6 : 0;
    t_last.whole_ms = own_->deadline ? (double)ofd_drawing_time_limit() * own_->stretch : 0;
    t_last.early_given_ms = own_->early_given_ms;
    t_last.carried_ms = (double)own_->carried_ns / 1e6;
    t_last.pixels_given_ms = own_->pixels_given_ms;
    t_last_seen = true;
    t_drawing = own_->outer;
    delete own_;
}

static double taken_on(const engine_drawing *d);

/* Gives a drawing the rest of its picture's time after its recording's
 * (under g_lock). */
static void grant_rest(engine_drawing *d)
{
    if (d->granted >= d->stretch)
        return;
    d->deadline += (int64_t)((double)ofd_drawing_time_limit() * 1e6 * (d->stretch - d->granted));
    d->granted = d->stretch;
}

void engine_drawing_scope::draw_in_bands(fz_matrix ctm, fz_irect area, int rows)
{
    if (!own_ || rows < 0 || fz_is_empty_irect(area))
        return;
    own_->band_ctm = ctm;
    own_->band_area = area;
    own_->band_rows = rows;
}

void engine_drawing_scope::weigh_in_blocks(fz_matrix ctm, fz_irect page, int rows, bool unaligned)
{
    if (!own_ || rows <= 0 || fz_is_empty_irect(page))
        return;
    own_->block_ctm = ctm;
    own_->block_area = page;
    own_->block_rows = rows;
    own_->blocks_unaligned = unaligned;
}

namespace {
/* Notes, for tests, the time a drawing's pixels are given as its lists
 * are done, once the call that gives it returns. */
struct pixels_given_note {
    engine_drawing *d;
    bool was_recording;
    explicit pixels_given_note(engine_drawing *drawing) : d(drawing), was_recording(drawing && drawing->recording) {}
    pixels_given_note(const pixels_given_note &) = delete;
    pixels_given_note &operator=(const pixels_given_note &) = delete;
    ~pixels_given_note()
    {
        if (!d || !was_recording || !d->deadline)
            return;
        const int64_t used = clock_ns(d->clock);
        pthread_mutex_lock(&g_lock);
        if (used >= 0)
            d->pixels_given_ms = (double)(d->deadline - used) / 1e6;
        pthread_mutex_unlock(&g_lock);
    }
};
} // namespace

void engine_drawing_scope::extend()
{
    const pixels_given_note noted(own_);
    if (own_)
        own_->recording = false;
    if (own_ && own_->deadline && own_->early) {
        /* Ended early while its lists were recorded, which finished just
         * before that end: its pixels get at least a third of the early
         * time from now, or what was
         * recorded first would be cut by the time the picture is set up
         * (a loaded machine left out the red square drawn before 1,500
         * page-size groups). */
        const int64_t used = clock_ns(own_->clock);
        pthread_mutex_lock(&g_lock);
        if (used >= 0 && !__atomic_load_n(&own_->expired, __ATOMIC_RELAXED)) {
            const int64_t end = used + (int64_t)(early_ns(own_) * ENGINE_EARLY_PART);
            if (end > own_->deadline)
                own_->deadline = end;
        }
        pthread_mutex_unlock(&g_lock);
        return;
    }
    if (!own_ || !own_->deadline || own_->granted >= own_->stretch)
        return;
    pthread_mutex_lock(&g_lock);
    grant_rest(own_);
    pthread_mutex_unlock(&g_lock);
}

void engine_drawing_scope::go_on()
{
    const pixels_given_note noted(own_);
    if (own_)
        own_->recording = false;
    if (!own_ || !own_->deadline)
        return;
    const int64_t used = clock_ns(own_->clock);
    pthread_mutex_lock(&g_lock);
    const bool cut = __atomic_load_n(&own_->expired, __ATOMIC_RELAXED) || (used >= 0 && used + 1000000 >= own_->deadline);
    if (!own_->early)
        grant_rest(own_);
    if (used >= 0 && !__atomic_load_n(&own_->aborted, __ATOMIC_RELAXED)) {
        /* Lists the clock cut get the recording's time once more at the
         * most: the page ends within twice it, as it says. */
        const int64_t once_more = used + (int64_t)((double)ofd_drawing_time_limit() * 1e6);
        if (cut && once_more < own_->deadline)
            own_->deadline = once_more;
        /* Cut, or ended early, they still show what they hold.  Cut
         * after an early end, they get the early time afresh, as the page
         * view's pixels do: a part of it was no more than a fill or two of
         * a large printed page on a loaded machine. */
        const int64_t least =
            used + (int64_t)((double)early_ns(own_) * (cut && own_->early ? 1.0 : ENGINE_EARLY_PART));
        if ((cut || own_->early) && least > own_->deadline)
            own_->deadline = least;
        __atomic_store_n(&own_->expired, 0, __ATOMIC_RELAXED);
        __atomic_store_n(&own_->cookie.abort, 0, __ATOMIC_RELAXED);
        pthread_cond_signal(&g_wake); /* it may sleep past the new end */
    }
    pthread_mutex_unlock(&g_lock);
}

void engine_drawing_scope::time_for_pixels(double pixels)
{
    if (!own_ || !(pixels > 0) || !isfinite(pixels))
        return;
    own_->stretch = pixels > kReferencePixels ? pow(pixels / kReferencePixels, 0.75) : 1;
    own_->whole = pixels;
    if (!own_->recording)
        own_->granted = own_->stretch;
}

void engine_drawing_scope::hand_over(engine_drawing_carry *out) const
{
    memset(out, 0, sizeof *out);
    if (!own_)
        return;
    const int64_t used = own_->deadline ? clock_ns(own_->clock) : -1;
    pthread_mutex_lock(&g_lock);
    out->set = true;
    out->spent_ns = used >= 0 ? used - own_->started : 0;
    out->given_ns = own_->deadline ? own_->deadline - own_->started : 0;
    out->stretch = own_->stretch;
    out->foreseen = taken_on(own_);
    out->noted = own_->noted;
    out->projected = own_->projected;
    out->reading = own_->reading;
    out->peak = own_->peak;
    out->early = own_->early;
    out->held_back = own_->held_back;
    out->refused = own_->refused;
    out->expired = __atomic_load_n(&own_->expired, __ATOMIC_RELAXED) != 0 || (used >= 0 && used >= own_->deadline);
    out->aborted = __atomic_load_n(&own_->aborted, __ATOMIC_RELAXED) != 0;
    out->most_foreseen_ms = own_->most_foreseen_ms;
    out->early_given_ms = own_->early_given_ms;
    pthread_mutex_unlock(&g_lock);
}

void engine_drawing_scope::take_over(const engine_drawing_carry &in)
{
    if (!own_ || !in.set)
        return;
    const int64_t used = own_->deadline ? clock_ns(own_->clock) : -1;
    pthread_mutex_lock(&g_lock);
    own_->recording = false;
    own_->stretch = in.stretch;
    own_->granted = in.stretch;
    own_->foreseen = in.foreseen;
    own_->noted = in.noted;
    own_->projected = in.projected;
    own_->reading = in.reading;
    own_->peak = in.peak;
    own_->early = in.early;
    own_->held_back = in.held_back;
    own_->refused = in.refused;
    own_->most_foreseen_ms = in.most_foreseen_ms;
    own_->early_given_ms = in.early_given_ms;
    own_->carried_ns = in.spent_ns;
    if (used >= 0 && in.given_ns > 0) {
        own_->started = used - in.spent_ns;
        own_->deadline = own_->started + in.given_ns;
    }
    if (in.aborted)
        __atomic_store_n(&own_->aborted, 1, __ATOMIC_RELAXED);
    if (in.aborted || in.expired || (used >= 0 && own_->deadline && used >= own_->deadline)) {
        __atomic_store_n(&own_->expired, 1, __ATOMIC_RELAXED);
        __atomic_store_n(&own_->cookie.abort, 1, __ATOMIC_RELAXED);
    }
    if (used >= 0)
        pthread_cond_signal(&g_wake); /* it may sleep past the new end */
    pthread_mutex_unlock(&g_lock);
}

bool engine_drawing_scope::resume_below_cut(int64_t share_ns, int bands)
{
    if (!own_ || !own_->deadline || share_ns <= 0)
        return false;
    const int64_t used = clock_ns(own_->clock);
    if (used < 0)
        return false;
    pthread_mutex_lock(&g_lock);
    const bool resumed = !__atomic_load_n(&own_->aborted, __ATOMIC_RELAXED) &&
                         __atomic_load_n(&own_->expired, __ATOMIC_RELAXED);
    if (resumed) {
        own_->deadline = used + share_ns;
        own_->band_share = std::max<int64_t>(share_ns / std::max(bands, 1), 1);
        __atomic_store_n(&own_->expired, 0, __ATOMIC_RELAXED);
        __atomic_store_n(&own_->cookie.abort, 0, __ATOMIC_RELAXED);
        pthread_cond_signal(&g_wake); /* it may sleep past the new end */
    }
    pthread_mutex_unlock(&g_lock);
    return resumed;
}

void engine_drawing_scope::restart()
{
    const pixels_given_note noted(own_);
    if (own_)
        own_->recording = false;
    if (!own_ || !own_->deadline)
        return;
    const int64_t used = clock_ns(own_->clock);
    pthread_mutex_lock(&g_lock);
    own_->granted = own_->stretch;
    if (__atomic_load_n(&own_->aborted, __ATOMIC_RELAXED)) {
        pthread_mutex_unlock(&g_lock);
        return; /* stopped from outside: it stays stopped */
    }
    if (used >= 0)
        own_->deadline = used + (own_->early ? early_ns(own_) : limit_ns(own_));
    __atomic_store_n(&own_->expired, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&own_->cookie.abort, 0, __ATOMIC_RELAXED);
    if (g_wake_at > clock_ns(CLOCK_MONOTONIC) + limit_ns(own_))
        pthread_cond_signal(&g_wake);
    pthread_mutex_unlock(&g_lock);
}

void engine_drawing_scope::set_owner(const void *owner)
{
    if (!own_)
        return;
    pthread_mutex_lock(&g_lock);
    own_->owner = owner;
    pthread_mutex_unlock(&g_lock);
}

void engine_abort_drawings_of(const void *owner, const pthread_t *thread)
{
    if (!owner)
        return;
    pthread_mutex_lock(&g_lock);
    for (engine_drawing *d = g_drawings; d; d = d->next) {
        if (d->owner == owner && (!thread || pthread_equal(d->thread, *thread))) {
            __atomic_store_n(&d->aborted, 1, __ATOMIC_RELAXED);
            __atomic_store_n(&d->expired, 1, __ATOMIC_RELAXED);
            __atomic_store_n(&d->cookie.abort, 1, __ATOMIC_RELAXED);
        }
    }
    pthread_mutex_unlock(&g_lock);
}

fz_cookie *engine_drawing_scope::cookie()
{
    return active_ ? &active_->cookie : nullptr;
}

bool engine_drawing_scope::expired() const
{
    return active_ && __atomic_load_n(&active_->expired, __ATOMIC_RELAXED);
}

bool engine_drawing_scope::spent() const
{
    if (expired())
        return true;
    if (!own_ || !own_->deadline)
        return false;
    /* The watchdog sees a deadline a little after it passes: the clock is
     * read here, and a millisecond left counts as none. */
    const int64_t used = clock_ns(own_->clock);
    return used >= 0 && used + 1000000 >= __atomic_load_n(&own_->deadline, __ATOMIC_RELAXED);
}

fz_cookie *engine_drawing_cookie(void)
{
    if (!t_drawing)
        return nullptr;
    return &t_drawing->cookie;
}

bool engine_drawing_expired(void)
{
    return t_drawing && __atomic_load_n(&t_drawing->expired, __ATOMIC_RELAXED);
}

double engine_drawing_scale(void)
{
    return t_drawing ? t_drawing->scale : -1;
}

void engine_drawing_set_scale(double scale)
{
    if (t_drawing)
        t_drawing->scale = scale;
}

double engine_drawing_pixels(void)
{
    const engine_drawing *d = t_drawing;
    if (d && d->band_rows > 0)
        return fmin(d->pixels, (double)d->band_rows * (d->band_area.x1 - d->band_area.x0));
    return d ? d->pixels : 0;
}

double ofd_held_bytes_limit(double picture_px);
double ofd_fresh_bytes_work(double bytes);

void engine_drawing_note_held(double bytes, double mapped)
{
    if (!t_drawing)
        return;
    t_drawing->held_peak = fmax(t_drawing->held_peak, bytes);
    t_drawing->mapped_peak = fmax(t_drawing->mapped_peak, fmax(bytes, mapped));
}

void engine_drawing_note_band_needed(void)
{
    if (t_drawing)
        t_drawing->band_needed = true;
}

static void engine_drawing_weigh_forecast(engine_drawing *d);

/* Whether the drawing, said to be made in bands, needs them. */
static bool band_needed(const engine_drawing *d)
{
    if (d->fit_row_bytes > 0)
        return true;
    if (d->band_rows <= 0)
        return false;
    /* What the containers mapped in a band, as large as the whole picture
     * could make it: a picture that keeps within the bound so is made at
     * once, as before.  Mapped, not held: two page-size groups not
     * isolated, each with its own alpha beside its picture, are held as
     * two pictures of the page but map a quarter more (twenty uses of an
     * OFD composite through an alpha holding another mapped 787 MB at
     * zoom 8 made at once, 438 MB in bands). */
    const double band = fmin(d->pixels, (double)d->band_rows * (d->band_area.x1 - d->band_area.x0));
    const double at_once = d->mapped_peak * (d->pixels / band);
    return d->band_needed || (band > 0 && at_once > ofd_held_bytes_limit(d->pixels) * (1 + 1e-9));
}

bool engine_drawing_band_needed(void)
{
    return t_drawing && band_needed(t_drawing);
}

/* What the drawing has taken on: made at once, a picture weighed as
 * bands pays its containers' whole pictures besides; made in bands, each
 * band's containers are opened again in memory the band before gave back,
 * fresh (forty nested page-size groups at zoom 8, in seventy bands, took
 * 22 s where their pixels were weighed at 9 s): all the bands' together
 * touch what the containers held in one, grown to the whole picture. */
static double taken_on(const engine_drawing *d)
{
    if (!band_needed(d))
        return d->foreseen + (d->at_once > 0 ? d->at_once : 0);
    const double band = d->band_rows > 0 ? fmin(d->pixels, (double)d->band_rows * (d->band_area.x1 - d->band_area.x0)) : 0;
    if (!(band > 0) || !(d->held_peak > 0) || !(d->pixels > band))
        return d->foreseen;
    return d->foreseen + ofd_fresh_bytes_work(d->held_peak * (d->pixels / band)) - ofd_fresh_bytes_work(d->held_peak);
}

double engine_drawing_whole_pixels(void)
{
    return t_drawing ? (t_drawing->whole > 0 ? t_drawing->whole : t_drawing->pixels) : 0;
}

double engine_drawing_made_pixels(void)
{
    return t_drawing ? t_drawing->pixels : 0;
}

int engine_drawing_fit_bands(fz_matrix *ctm, fz_irect *area)
{
    const engine_drawing *d = t_drawing;
    if (!d || fz_is_empty_irect(d->band_area))
        return 0;
    *ctm = d->band_ctm;
    *area = d->band_area;
    return d->band_rows > 0 ? d->band_rows : d->band_area.y1 - d->band_area.y0;
}

void engine_drawing_fit_rows(double row_bytes)
{
    if (t_drawing && row_bytes > t_drawing->fit_row_bytes) {
        t_drawing->fit_row_bytes = row_bytes;
        engine_drawing_weigh_forecast(t_drawing);
    }
}

double engine_drawing_fitted_row_bytes(void)
{
    return t_drawing ? t_drawing->fit_row_bytes : 0;
}

int engine_fit_band_rows(double row_bytes, double scale_ratio, int rows, int height)
{
    if (!(row_bytes > 0) || height <= 0)
        return rows;
    const double fit = floor(ofd_held_bytes_limit(0) / (row_bytes * fmax(scale_ratio, 1e-6)));
    const int most = rows > 0 ? rows : height;
    if (!(fit < most))
        return rows;
    return (int)fmax(fit, fmin((double)ENGINE_LEAST_BAND_ROWS, (double)most));
}

void engine_drawing_note_at_once(double work)
{
    if (!t_drawing || !(work > 0))
        return;
    t_drawing->at_once += work;
    engine_drawing_weigh_forecast(t_drawing);
}

int engine_drawing_bands(fz_matrix *ctm, fz_irect *area)
{
    if (!t_drawing || t_drawing->band_rows <= 0)
        return 0;
    *ctm = t_drawing->band_ctm;
    *area = t_drawing->band_area;
    return t_drawing->band_rows;
}

int engine_drawing_blocks(fz_matrix *ctm, fz_irect *area, bool *unaligned)
{
    if (!t_drawing || t_drawing->block_rows <= 0 || t_drawing->band_rows > 0)
        return 0;
    *ctm = t_drawing->block_ctm;
    *area = t_drawing->block_area;
    *unaligned = t_drawing->blocks_unaligned;
    return t_drawing->block_rows;
}

/* Ends the drawing at a third of its time (its share of that, for a
 * block) from its start. */
static void engine_drawing_end_early_now(engine_drawing *d)
{
    if (d->early || !d->deadline)
        return;
    const int64_t early_end =
        d->started + early_ns(d);
    pthread_mutex_lock(&g_lock);
    d->early = true;
    if (early_end < d->deadline) {
        d->deadline = early_end;
        /* Found past that end already while drawing pixels (calls of most
         * of a second each judged late): stopped here, not once the
         * watchdog has run, which on a busy machine let the next such call
         * begin.  Lists being recorded are left to the watchdog: lists it
         * cut get a time of their own for their pixels (restart). */
        const int64_t used = d->recording ? -1 : clock_ns(d->clock);
        if (used >= early_end) {
            __atomic_store_n(&d->expired, 1, __ATOMIC_RELAXED);
            __atomic_store_n(&d->cookie.abort, 1, __ATOMIC_RELAXED);
        } else {
            pthread_cond_signal(&g_wake); /* it may sleep past the new end */
        }
    }
    d->early_given_ms = (double)(d->deadline - d->started) / 1e6;
    pthread_mutex_unlock(&g_lock);
}

/* Ends the drawing early once the work it has taken on is far past what
 * its time can do. */
static void engine_drawing_weigh_forecast(engine_drawing *d)
{
    /* Reading the page costs the same at any size, and is done in the
     * time lists are recorded in, the plain limit (by the block that
     * records them, whatever its share). */
    const double pixels = (taken_on(d) + d->projected) * d->share;
    const double work = pixels + d->reading * d->stretch;
    d->most_foreseen_ms = fmax(d->most_foreseen_ms, work / (d->stretch * ENGINE_WORK_PER_MS));
    if (d->early || !d->deadline)
        return;
    /* A large picture's longer limit is for pages that can be drawn whole
     * at its size.  One whose groups nest past what may be held is in part
     * however long it runs: twenty uses of page-size groups nested ten
     * deep, each blended back through an alpha, ran 10 s at zoom 4 and
     * 660 MB at zoom 8 to draw two levels of each. */
    const double judged = d->held_back ? 1 : d->stretch;
    const double budget = (double)ofd_drawing_time_limit() * ENGINE_WORK_PER_MS;
    if (pixels / judged + d->reading > ENGINE_FORESEEN_TIMES * budget)
        engine_drawing_end_early_now(d);
}

bool engine_drawing_ended_early(void)
{
    return t_drawing && t_drawing->early;
}

void engine_drawing_end_early(void)
{
    if (t_drawing)
        engine_drawing_end_early_now(t_drawing);
}

void engine_drawing_note_call(double work, bool refused, bool foreseen)
{
    engine_drawing_note_call_within(foreseen ? 0 : work, work, refused);
}

void engine_drawing_note_call_within(double work, double in_picture, bool refused)
{
    if (!t_drawing)
        return;
    if (in_picture > t_drawing->peak)
        t_drawing->peak = in_picture;
    t_drawing->refused = t_drawing->refused || refused;
    if (!refused && work > 0) {
        t_drawing->foreseen += work;
        t_drawing->noted += work;
        engine_drawing_weigh_forecast(t_drawing);
    }
}

fz_point engine_drawing_window(void)
{
    return t_drawing ? t_drawing->window : fz_make_point(0, 0);
}

void engine_drawing_set_window(fz_point window)
{
    if (t_drawing)
        t_drawing->window = window.x > 0 && window.y > 0 ? window : fz_make_point(0, 0);
}

void engine_drawing_note_held_back(void)
{
    if (!t_drawing || t_drawing->held_back)
        return;
    t_drawing->held_back = true;
    engine_drawing_weigh_forecast(t_drawing);
}

void engine_drawing_foresee(double work)
{
    if (!t_drawing || !(work > 0))
        return;
    t_drawing->foreseen += work;
    engine_drawing_weigh_forecast(t_drawing);
}

void engine_drawing_foresee_reading(double work)
{
    if (!t_drawing || !(work > 0))
        return;
    t_drawing->reading += work;
    engine_drawing_weigh_forecast(t_drawing);
}

void engine_drawing_project(double work)
{
    if (!t_drawing)
        return;
    t_drawing->projected = work > 0 ? work : 0;
    engine_drawing_weigh_forecast(t_drawing);
}

double engine_drawing_noted(void)
{
    return t_drawing ? t_drawing->noted : 0;
}

double engine_drawing_total(void)
{
    return t_drawing ? taken_on(t_drawing) : 0;
}

double engine_drawing_peak(void)
{
    return t_drawing ? t_drawing->peak : 0;
}

bool engine_drawing_refused(void)
{
    return t_drawing && t_drawing->refused;
}

void engine_drawing_cut_message(char *out, size_t size)
{
    if (t_drawing && __atomic_load_n(&t_drawing->aborted, __ATOMIC_RELAXED)) {
        snprintf(out, size, "page cut short: its drawing was stopped");
        return;
    }
    if (t_drawing && t_drawing->early) {
        snprintf(out, size, "page cut short: its drawing would take more than %lld ms of processor time",
                 (long long)((double)ofd_drawing_time_limit() * (t_drawing->held_back ? 1 : t_drawing->stretch)));
        return;
    }
    const double stretch = t_drawing ? t_drawing->granted : 1;
    snprintf(out, size, "page cut short: more than %lld ms of processor time",
             (long long)((double)ofd_drawing_time_limit() * stretch));
}

void engine_drawing_unwind(fz_context *ctx, fz_device *dev, int keep)
{
    while (dev && dev->container_len > keep) {
        const int before = dev->container_len;
        const int type = dev->container[before - 1].type;
        switch (type) {
        case fz_device_container_stack_is_mask:
            fz_end_mask(ctx, dev); /* the mask becomes a clip, popped next */
            break;
        case fz_device_container_stack_is_group:
            fz_end_group(ctx, dev);
            break;
        case fz_device_container_stack_is_tile:
            fz_end_tile(ctx, dev);
            break;
        default:
            fz_pop_clip(ctx, dev);
            break;
        }
        if (dev->container_len > before ||
            (dev->container_len == before && dev->container[before - 1].type == type))
            break; /* nothing ended: left to closing */
    }
}

bool engine_drawing_resume_bands(int bands_left)
{
    engine_drawing *d = t_drawing;
    if (!d || !d->deadline || bands_left <= 0)
        return false;
    const int64_t used = clock_ns(d->clock);
    if (used < 0)
        return false;
    pthread_mutex_lock(&g_lock);
    if (__atomic_load_n(&d->aborted, __ATOMIC_RELAXED)) {
        pthread_mutex_unlock(&g_lock);
        return false; /* stopped from outside: no picture to finish */
    }
    /* The bands below share once more the time the drawing was given, an
     * equal part each fixed at the first cut: a band that runs past its
     * part (a call, or the groups it left open, ended after its time) does
     * not take it from those below. */
    if (!d->band_share)
        d->band_share = std::max<int64_t>(d->deadline - d->started, 0) / bands_left;
    const int64_t share = d->band_share;
    const bool resumed = share > 0;
    if (resumed) {
        d->deadline = used + share;
        __atomic_store_n(&d->expired, 0, __ATOMIC_RELAXED);
        __atomic_store_n(&d->cookie.abort, 0, __ATOMIC_RELAXED);
        if (g_wake_at > clock_ns(CLOCK_MONOTONIC) + share)
            pthread_cond_signal(&g_wake);
    }
    pthread_mutex_unlock(&g_lock);
    return resumed;
}

int64_t engine_drawing_band_share_ns(void)
{
    return t_drawing ? t_drawing->band_share : 0;
}

void engine_drawing_end_bands(void)
{
    engine_drawing *d = t_drawing;
    if (!d || !d->band_share)
        return;
    pthread_mutex_lock(&g_lock);
    d->band_share = 0;
    __atomic_store_n(&d->expired, 1, __ATOMIC_RELAXED);
    __atomic_store_n(&d->cookie.abort, 1, __ATOMIC_RELAXED);
    pthread_mutex_unlock(&g_lock);
}

bool engine_drawing_stopped(void)
{
    return t_drawing && __atomic_load_n(&t_drawing->aborted, __ATOMIC_RELAXED);
}

void engine_drawing_rasterizing(void)
{
    if (void (*hook)(void *) = __atomic_load_n(&g_raster_hook, __ATOMIC_ACQUIRE))
        hook(__atomic_load_n(&g_raster_hook_arg, __ATOMIC_ACQUIRE));
}

ZEL_API void zel_set_rasterizing_hook_for_test(void (*hook)(void *arg), void *arg)
{
    __atomic_store_n(&g_raster_hook_arg, arg, __ATOMIC_RELEASE);
    __atomic_store_n(&g_raster_hook, hook, __ATOMIC_RELEASE);
}

ZEL_API void zel_set_drawing_hook_for_test(void (*hook)(void *arg), void *arg)
{
    __atomic_store_n(&g_test_hook_arg, arg, __ATOMIC_RELEASE);
    __atomic_store_n(&g_test_hook, hook, __ATOMIC_RELEASE);
}

ZEL_API int zel_get_drawing_forecast_for_test(zel_drawing_forecast_for_test *out)
{
    if (!out || !t_last_seen)
        return -1;
    *out = t_last;
    return 0;
}
