/*
 * zel-drawing-clock.h: one deadline for each drawing of a page.
 *
 * A drawing (a page view's block, a thumbnail, a printed page, a page
 * converted) is bounded by the processor time of the thread that draws it,
 * counted over everything it does: recording the page's lists, replaying
 * them into pixels, its underlay, annotations and seals.  A watchdog thread
 * reads that thread's processor clock and, once the time is spent, sets the
 * drawing's cookie to abort: MuPDF's display-list replay and PDF
 * interpreter stop between commands, the OFD reader between objects.
 * Ordinary pages pay a lock and two clock reads per drawing, nothing per
 * object.
 */
#ifndef ZEL_DRAWING_CLOCK_H
#define ZEL_DRAWING_CLOCK_H

#include <mupdf/fitz.h>

#include <pthread.h>
#include <stdint.h>

struct engine_drawing;

/* Units of drawing work (about 200 ns of rasterising each) one device call
 * may weigh at the device's resolution: heavier ones are left out, as the
 * clock cannot interrupt them. */
#define ENGINE_CALL_LIMIT 4000000.0
/* Units of work in a millisecond of processor time. */
#define ENGINE_WORK_PER_MS 5000.0

/* A drawing of a page on the calling thread, from its construction to its
 * destruction.  Inside a drawing already under way on the thread, it joins
 * that one (one deadline for the whole page).  scale: device pixels per
 * unit of the page's recorded space (what one device call is reckoned at);
 * 0 when nothing is rasterised (a conversion writes vectors).  pixels: the
 * size of the picture made; a picture larger than a page of A4 at 96 dpi
 * has the time limit times its zoom (the square root of how many such
 * pages its pixels hold) to the power 1.5, as the rasteriser's work on a
 * real page grows about so. */
/* The state of a drawing's clock handed from one drawing to the next of
 * the same picture (see engine_drawing_scope::hand_over). */
struct engine_drawing_carry {
    bool set;
    int64_t spent_ns;  /* processor time spent so far, over all its drawings */
    int64_t given_ns;  /* what its clock gives it from its start (0: no clock) */
    double stretch;
    double foreseen, noted, projected, reading, peak;
    bool early, held_back, refused, expired, aborted;
    double most_foreseen_ms, early_given_ms;
};

class engine_drawing_scope
{
public:
    /* records: the drawing records the page's lists first, with the plain
     * limit, and is given the rest for its pixels by extend().  share: the
     * part of the page's work this picture draws (a block of the page
     * view draws its area's share of what the page's calls weigh). */
    explicit engine_drawing_scope(double scale, double pixels = 0, bool records = false, double share = 1);
    ~engine_drawing_scope();
    engine_drawing_scope(const engine_drawing_scope &) = delete;
    engine_drawing_scope &operator=(const engine_drawing_scope &) = delete;

    /* The cookie the drawing's MuPDF calls take. */
    fz_cookie *cookie();
    /* Whether the clock cut the drawing. */
    bool expired() const;
    /* Whether its time is spent, the watchdog's word or not yet. */
    bool spent() const;
    /* Whether this scope began the drawing (not joined an outer one). */
    bool outermost() const { return own_ != nullptr; }
    /* Gives the drawing its whole time again (from now) and clears its
     * abort: for the pixels of lists whose recording the clock cut. */
    void restart();
    /* Says that the picture (area, in device pixels reached from the
     * recorded space by ctm) is made in bands of `rows` rows of its whole
     * width: what a call holds on the draw device is no larger than a
     * band, and a shading is made once in each band it reaches.  With no
     * rows it is made at once, unless the containers in force hold more
     * than may be held that bands of fewer rows would not
     * (engine_drawing_fit_rows). */
    void draw_in_bands(fz_matrix ctm, fz_irect area, int rows);
    /* Says that the lists recorded are shared by the page view's blocks:
     * rows of blocks of `rows` rows over `page` (the whole page's picture
     * in device pixels, reached by ctm), `unaligned` when a block may lie
     * across two of them.  A path or glyph too heavy for the whole page
     * is a call in each block it reaches (engine_drawing_blocks). */
    void weigh_in_blocks(fz_matrix ctm, fz_irect page, int rows, bool unaligned);
    /* Gives a drawing that recorded its lists the rest of its time. */
    void extend();
    /* Gives the pixels of lists just recorded the rest of the drawing's
     * time, as extend() does.  Lists the clock cut get no time of their
     * own: the rest, but no more than the plain limit from now (the page
     * ends within twice the time it says it was cut at), and no less than
     * a ninth of it (a third of what a drawing ended early is given), so
     * that they still show what they hold. */
    void go_on();
    /* Sets the time limit's multiple for a picture of `pixels` (what the
     * constructor reckoned from its own): a printed page's tiles share
     * the clock of the whole page. */
    void time_for_pixels(double pixels);
    /* What the drawing has spent and been given, for a later drawing that
     * goes on with its clock (take_over): a printed page's next tile. */
    void hand_over(struct engine_drawing_carry *out) const;
    /* Goes on with the clock handed over: its time, what it foresaw and
     * whether it ended early or ran out.  Right after construction. */
    void take_over(const struct engine_drawing_carry &in);
    /* A picture that lies below a cut (a printed page's further tile after
     * its clock ran out in a tile before, ended early or past its time):
     * what the page draws first is in every tile, as in every band of a
     * picture made at once, so it is drawn still, with `share_ns` from now
     * (its part of the time the page was given), its `bands` bands each a
     * part of that once their time runs out, and stays cut short (see
     * engine_drawing_resume_bands).  False when it was stopped from
     * outside, has no clock, or did not run out. */
    bool resume_below_cut(int64_t share_ns, int bands);
    /* Names the document the drawing is of, so that it can be aborted from
     * another thread (engine_abort_drawings_of). */
    void set_owner(const void *owner);

private:
    engine_drawing *own_;
    engine_drawing *active_;
};

/* The cookie of the drawing under way on this thread, or null. */
fz_cookie *engine_drawing_cookie(void);
/* Whether a drawing is under way on this thread and its clock ran out. */
bool engine_drawing_expired(void);
/* Device pixels per unit of the recorded page for the drawing under way
 * (0: it rasterises nothing), or -1 when there is none. */
double engine_drawing_scale(void);
/* Sets that scale for what the drawing under way draws next (a printed
 * page's seals are drawn in device pixels, after its list in the page's
 * space). */
void engine_drawing_set_scale(double scale);
/* Pixels of the picture the drawing under way makes at once (a band of
 * it, when made in bands), or 0 when it did not say (or none is under
 * way): nothing a call holds on the draw device is larger than that. */
double engine_drawing_pixels(void);
/* Notes what the containers in force hold on the draw device and what
 * they map there, `mapped` (0: what they hold; the most of each is kept),
 * and that a call made in bands would be too heavy made at once. */
void engine_drawing_note_held(double bytes, double mapped = 0);
void engine_drawing_note_band_needed(void);
/* Whether the drawing under way, said to be made in bands, needs them:
 * what its calls held or weighed in a band would pass the bounds made at
 * once.  A picture that does not is made at once, as before. */
bool engine_drawing_band_needed(void);
/* Pixels of the whole picture, bands or not (0: not told): of all the
 * pictures its lists are replayed into (a printed page's tiles). */
double engine_drawing_whole_pixels(void);
/* Pixels of the picture made at once, when it is not made in bands (a
 * printed tile; 0: not told). */
double engine_drawing_made_pixels(void);
/* Adds work a picture weighed as bands would do besides if it were made
 * at once (each page-size group a picture of its whole size, fresh memory
 * at each use): foreseen while the picture is to be made at once. */
void engine_drawing_note_at_once(double work);
/* The picture said to be made in bands (or that may be: see
 * draw_in_bands), its area and matrix; the rows of each band, or its
 * height when it is to be made at once; 0 when none was said. */
int engine_drawing_fit_bands(fz_matrix *ctm, fz_irect *area);
/* Notes that the containers in force hold `row_bytes` bytes for each row
 * of the picture, which fit in bands of fewer rows: the picture is made
 * in bands of engine_fit_band_rows(that). */
void engine_drawing_fit_rows(double row_bytes);
/* The most bytes a row the containers in force held, fitted so (0: none). */
double engine_drawing_fitted_row_bytes(void);
/* Rows of each band of a picture whose containers hold `row_bytes` a row
 * at the scale they were weighed at (`scale_ratio`: the picture's scale
 * to that one), no more than `rows` (0: the picture's `height`); `rows`
 * when nothing needs fitting. */
int engine_fit_band_rows(double row_bytes, double scale_ratio, int rows, int height);
/* Fewest rows of a band. */
#define ENGINE_LEAST_BAND_ROWS 64
/* The rows of each band of the drawing under way, its area and the
 * matrix from the recorded space to it; 0 when it is made whole. */
int engine_drawing_bands(fz_matrix *ctm, fz_irect *area);
/* The rows of blocks that the lists recorded by the drawing under way are
 * shared by (see weigh_in_blocks), their area and the matrix from the
 * recorded space to it; 0 when there are none, or the picture is made in
 * bands. */
int engine_drawing_blocks(fz_matrix *ctm, fz_irect *area, bool *unaligned);
/* Notes a device call of the drawing (in units of work, at its scale) and
 * whether it was left out for its weight: the heaviest is remembered, and
 * those made are added to what the drawing is foreseen to cost (unless
 * `foreseen`: counted already, by engine_drawing_foresee). */
void engine_drawing_note_call(double work, bool refused, bool foreseen = false);
/* Notes that the drawing under way left something out for what the
 * groups and clips in force would hold: a page that cannot be drawn whole
 * at its size, whose forecast is judged against the plain limit (a large
 * picture's longer one is for pages drawn whole). */
void engine_drawing_note_held_back(void);
/* Notes a device call whose share of the page's work is `work`, and that
 * weighs `in_picture` as one call in the pictures its lists are replayed
 * into (a block of the page view paints only its own part of a page-size
 * shading): the heaviest call and the refusals are reckoned by that. */
void engine_drawing_note_call_within(double work, double in_picture, bool refused);
/* The largest picture the lists recorded by the drawing under way are
 * replayed into, in device pixels along the axes of the page's units
 * (0, 0: the whole page); set while they are recorded. */
fz_point engine_drawing_window(void);
void engine_drawing_set_window(fz_point window);
/* Adds work the drawing will do that no call notes as it is made: lists
 * recorded by an earlier drawing and replayed, seal pictures replayed at
 * each placement. */
void engine_drawing_foresee(double work);
/* Adds work the PDF interpreter will do reading content again that no
 * call weighs: forms used by forms, each use read anew.  It costs the same
 * at any size and is judged against the plain limit, as recording is; it
 * is not part of what lists recorded weigh (engine_drawing_total). */
void engine_drawing_foresee_reading(double work);
/* What the rest of the drawing's content is expected to weigh, judged by
 * what it has drawn so far (replaces the expectation given before). */
void engine_drawing_project(double work);
/* Whether the drawing under way was foreseen past its time and ended
 * early; and ends it early (a replay of lists whose recording was: the
 * page will be cut short again, and a block of it gets its share of the
 * early time). */
bool engine_drawing_ended_early(void);
void engine_drawing_end_early(void);
/* What the calls made so far in the drawing under way weigh (0: none). */
double engine_drawing_total(void);
/* Of that, the calls noted as made, without what was foreseen besides:
 * what a blended group's content weighs, each level of nesting once. */
double engine_drawing_noted(void);
/* What the drawing under way has noted (zero when none is). */
double engine_drawing_peak(void);
bool engine_drawing_refused(void);

/* A device in front of target that weighs each path, shading and picture
 * drawn through it at `scale` device pixels per unit (the page's area in
 * its units: what lies outside is not drawn), and leaves out those too
 * heavy to be drawn in one call; a clip too heavy clips everything.  For
 * PDF pages, whose calls come from MuPDF's interpreter.  The caller drops
 * it (not the target). */
struct ofd_glyph_shapes;
/* glyphs: where the document keeps the outlines of glyphs its texts
 * drew (see zel_document_s).  straight: target draws the calls as they
 * come (printing), not into a display list, whose replay narrows each
 * clip to what it holds. */
fz_device *engine_new_weighing_device(fz_context *ctx, fz_device *target, double scale, fz_rect area,
                                      struct ofd_glyph_shapes **glyphs, bool straight = false);
/* The message of parts a weighing device left out, or "" (the first). */
const char *engine_weighing_shortfall(fz_device *dev);
/* Whether a group blended by hue, saturation, colour or luminosity came
 * through it: MuPDF blends those by the order of the picture's channels,
 * so that such a page is made in BGR order as it always was. */
bool engine_weighing_blends_whole_colours(fz_device *dev);

/* Ends the clips, masks, groups and tiles a replay cut short left open on
 * dev, so that it can be closed; the first `keep` stay. */
void engine_drawing_unwind(fz_context *ctx, fz_device *dev, int keep = 0);

/* Aborts the drawings of `owner` under way on `thread` (null: on any
 * thread): their cookies are set to abort, as the clock sets them. */
void engine_abort_drawings_of(const void *owner, const pthread_t *thread = nullptr);

/* A picture made in bands whose clock ran out in one band, `bands_left`
 * bands below it: the content the lists draw first is in every band, as in
 * a picture made at once, so the bands below are drawn still, sharing once
 * more the time the drawing was given (an equal part each), and the
 * picture ends within about twice its clock.  Gives the next band
 * its share and clears the abort; false when the drawing was stopped from
 * outside, has no clock or no time left (the bands left stay white). */
bool engine_drawing_resume_bands(int bands_left);
/* The processor time each band below a cut is given, ns (0: none cut). */
int64_t engine_drawing_band_share_ns(void);
/* After the bands of a picture resumed so: the drawing stays cut short, its
 * cookie aborted and its clock expired, as the band cut first left it. */
void engine_drawing_end_bands(void);

/* Whether the drawing under way on this thread was stopped from outside
 * (engine_abort_drawings_of), not by its clock. */
bool engine_drawing_stopped(void);

/* Calls the test hook of zel_set_rasterizing_hook_for_test, if any: a
 * drawing is about to rasterise its recorded lists without the document. */
void engine_drawing_rasterizing(void);

/* The message of a page the clock cut ("page cut short: ..."). */
void engine_drawing_cut_message(char *out, size_t size);

#endif
