/*
 * zel-pdf-pictures.cpp: a PDF page's JPEG 2000 pictures weighed before the
 * page runs.
 *
 * MuPDF decodes a JPEG 2000 picture of a PDF when its interpreter loads
 * the picture (pdf_load_image -> pdf_load_jpx), before any device call is
 * made for it: the weighing device in front of the list would only see
 * the decoded pixels, seconds and hundreds of megabytes later (an 8000 x
 * 8000 picture: 5.2 s and 317 MiB).  pdf_load_image first looks the
 * picture's object up in MuPDF's store, and takes what it finds there.
 * So before the page runs, its resources (and those of the forms,
 * patterns, soft masks and Type 3 fonts they name, and of its annotations'
 * appearances) are walked for pictures of JPEG 2000, whose SIZ marker says
 * what decoding them will cost (ofd-picture-charge.cpp).  One too heavy to
 * decode gets a stand-in in the store under its object: a picture of its
 * codestream that is not decoded, which the weighing device weighs by the
 * same header and refuses, naming it in the page's reason; the stand-ins
 * are taken back once the page has run, so that nothing else meets them.
 * The others are decoded by the interpreter as before, their weight
 * counted in the drawing's forecast.  A picture whose soft mask is such a
 * JPEG 2000 gets the stand-in itself (MuPDF loads a soft mask with its
 * picture, not through the store).
 *
 * A processor filter could not do this: the interpreter loads the picture
 * before it hands it to any processor.
 */
#include "zel-pdf-pictures.h"

#include "ofd-picture-charge.h"
#include "zel-drawing-clock.h"

#include <mupdf/pdf.h>

#include <new>
#include <unordered_set>
#include <vector>

struct engine_pdf_stand_ins {
    std::vector<std::pair<pdf_obj *, fz_image *>> placed; /* kept key, kept stand-in */
};

namespace {

/* Bytes read from the start of a stream to find the SIZ marker; a JP2
 * file whose codestream box comes later is read whole. */
const size_t kHeadBytes = 64 * 1024;
/* Objects a page's walk looks at, at most. */
const int kMostObjects = 20000;

struct walk {
    fz_context *ctx;
    std::unordered_set<int> seen; /* indirect objects walked */
    int objects = 0;
    engine_pdf_stand_ins *stand_ins = nullptr;
};

/* The JPEG 2000 codestream (or JP2 file) of a picture's stream, enough of
 * it to read its header. */
fz_buffer *jpx_head(fz_context *ctx, pdf_obj *image)
{
    fz_buffer *head = fz_new_buffer(ctx, kHeadBytes);
    fz_stream *stm = nullptr;
    fz_var(stm);
    fz_try(ctx)
    {
        stm = pdf_open_stream(ctx, image);
        head->len = fz_read(ctx, stm, head->data, kHeadBytes);
    }
    fz_always(ctx) fz_drop_stream(ctx, stm);
    fz_catch(ctx)
    {
        fz_drop_buffer(ctx, head);
        fz_rethrow(ctx);
    }
    /* The coding styles of a tile-part past the head weigh as much as the
     * main header's: such a stream is read whole. */
    ofd_jpx_size size;
    if (head->len == kHeadBytes && (!ofd_read_jpx_size(head->data, head->len, &size) || !size.whole)) {
        fz_drop_buffer(ctx, head);
        head = pdf_load_stream(ctx, image);
    }
    return head;
}

/* What decoding the JPEG 2000 picture costs (0: not JPEG 2000, or its
 * header unreadable: OpenJPEG then decodes nothing), and its stream's
 * head in *head. */
double jpx_work(fz_context *ctx, pdf_obj *image, fz_buffer **head)
{
    *head = nullptr;
    if (!pdf_is_jpx_image(ctx, image))
        return 0;
    *head = jpx_head(ctx, image);
    ofd_jpx_size size;
    if (!ofd_read_jpx_size((*head)->data, (*head)->len, &size))
        return 0;
    return ofd_jpx_decode_work(size);
}

/* A picture of the codestream, as large as its header says, that the
 * weighing device weighs as a JPEG 2000 and refuses.  A conversion that
 * writes the page as vectors copies it as it is: the picture's own
 * stream, read whole, stands in for it. */
fz_image *stand_in(fz_context *ctx, fz_buffer *head)
{
    ofd_jpx_size size;
    ofd_read_jpx_size(head->data, head->len, &size);
    return ofd_new_undecoded_jpx(ctx, head, size);
}

/* Places a stand-in for the picture `key` made of `head` (its own
 * stream's head, or its mask's), unless the store holds its pixels
 * already. */
void place(walk *w, pdf_obj *key, fz_buffer *head, bool own)
{
    fz_context *ctx = w->ctx;
    fz_image *known = (fz_image *)pdf_find_item(ctx, fz_drop_image_imp, key);
    if (known) {
        fz_drop_image(ctx, known);
        return;
    }
    if (!w->stand_ins)
        w->stand_ins = new (std::nothrow) engine_pdf_stand_ins;
    if (!w->stand_ins)
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
    fz_buffer *whole = own && head->len == kHeadBytes ? pdf_load_stream(ctx, key) : fz_keep_buffer(ctx, head);
    fz_image *image = nullptr;
    fz_try(ctx) image = stand_in(ctx, whole);
    fz_always(ctx) fz_drop_buffer(ctx, whole);
    fz_catch(ctx) fz_rethrow(ctx);
    bool kept = false;
    try {
        w->stand_ins->placed.emplace_back(pdf_keep_obj(ctx, key), image);
        kept = true;
    } catch (...) {
    }
    if (!kept) {
        pdf_drop_obj(ctx, key);
        fz_drop_image(ctx, image);
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
    }
    pdf_store_item(ctx, key, image, fz_image_size(ctx, image));
}

/* A picture named by a page: its JPEG 2000 (or its soft mask's) weighed. */
void weigh_image(walk *w, pdf_obj *key)
{
    fz_context *ctx = w->ctx;
    fz_buffer *head = nullptr, *mask_head = nullptr;
    fz_var(head);
    fz_var(mask_head);
    fz_try(ctx)
    {
        const double work = jpx_work(ctx, key, &head);
        /* A soft mask, or a mask given as a picture, is loaded with it. */
        pdf_obj *mask = pdf_dict_geta(ctx, key, PDF_NAME(SMask), PDF_NAME(Mask));
        const double mask_work = pdf_is_dict(ctx, mask) ? jpx_work(ctx, mask, &mask_head) : 0;
        if (work > OFD_DECODE_LIMIT || mask_work > OFD_DECODE_LIMIT) {
            place(w, key, work >= mask_work ? head : mask_head, work >= mask_work);
        } else if (work + mask_work > 0) {
            fz_image *known = (fz_image *)pdf_find_item(ctx, fz_drop_image_imp, key);
            if (known)
                fz_drop_image(ctx, known);
            else
                engine_drawing_foresee(work + mask_work);
        }
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, head);
        fz_drop_buffer(ctx, mask_head);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

void walk_resources(walk *w, pdf_obj *res, int depth);

/* Whether the object is walked now: once per page, up to a bound. */
bool first_visit(walk *w, pdf_obj *obj)
{
    if (++w->objects > kMostObjects)
        return false;
    const int num = pdf_to_num(w->ctx, obj);
    return num <= 0 || w->seen.insert(num).second;
}

/* A content stream's resources (a form, a pattern, an appearance). */
void walk_content(walk *w, pdf_obj *content, int depth)
{
    if (first_visit(w, content))
        walk_resources(w, pdf_dict_get(w->ctx, content, PDF_NAME(Resources)), depth + 1);
}

void walk_resources(walk *w, pdf_obj *res, int depth)
{
    fz_context *ctx = w->ctx;
    if (!pdf_is_dict(ctx, res) || depth > 32)
        return;
    pdf_obj *xobjects = pdf_dict_get(ctx, res, PDF_NAME(XObject));
    for (int i = 0, n = pdf_dict_len(ctx, xobjects); i < n && w->objects <= kMostObjects; i++) {
        pdf_obj *x = pdf_dict_get_val(ctx, xobjects, i);
        pdf_obj *subtype = pdf_dict_get(ctx, x, PDF_NAME(Subtype));
        if (pdf_name_eq(ctx, subtype, PDF_NAME(Image))) {
            if (pdf_is_indirect(ctx, x) && first_visit(w, x))
                weigh_image(w, x);
        } else if (pdf_name_eq(ctx, subtype, PDF_NAME(Form))) {
            walk_content(w, x, depth);
        }
    }
    pdf_obj *patterns = pdf_dict_get(ctx, res, PDF_NAME(Pattern));
    for (int i = 0, n = pdf_dict_len(ctx, patterns); i < n; i++)
        walk_content(w, pdf_dict_get_val(ctx, patterns, i), depth);
    pdf_obj *states = pdf_dict_get(ctx, res, PDF_NAME(ExtGState));
    for (int i = 0, n = pdf_dict_len(ctx, states); i < n; i++) {
        pdf_obj *smask = pdf_dict_get(ctx, pdf_dict_get_val(ctx, states, i), PDF_NAME(SMask));
        if (pdf_is_dict(ctx, smask))
            walk_content(w, pdf_dict_get(ctx, smask, PDF_NAME(G)), depth);
    }
    pdf_obj *fonts = pdf_dict_get(ctx, res, PDF_NAME(Font));
    for (int i = 0, n = pdf_dict_len(ctx, fonts); i < n; i++) {
        pdf_obj *font = pdf_dict_get_val(ctx, fonts, i);
        if (pdf_name_eq(ctx, pdf_dict_get(ctx, font, PDF_NAME(Subtype)), PDF_NAME(Type3)))
            walk_content(w, font, depth);
    }
}

/* An annotation's appearances: a stream, or a stream for each state. */
void walk_appearance(walk *w, pdf_annot *annot)
{
    fz_context *ctx = w->ctx;
    pdf_obj *normal = pdf_dict_get(ctx, pdf_dict_get(ctx, pdf_annot_obj(ctx, annot), PDF_NAME(AP)), PDF_NAME(N));
    if (pdf_is_stream(ctx, normal)) {
        walk_content(w, normal, 0);
        return;
    }
    for (int i = 0, n = pdf_dict_len(ctx, normal); i < n; i++)
        walk_content(w, pdf_dict_get_val(ctx, normal, i), 0);
}

} // namespace

engine_pdf_stand_ins *engine_pdf_weigh_pictures(fz_context *ctx, fz_page *page)
{
    pdf_page *pdfpage = pdf_page_from_fz_page(ctx, page);
    if (!pdfpage)
        return nullptr;
    walk *w = new (std::nothrow) walk;
    if (!w)
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
    w->ctx = ctx;
    engine_pdf_stand_ins *placed = nullptr;
    fz_var(placed);
    fz_try(ctx)
    {
        walk_resources(w, pdf_page_resources(ctx, pdfpage), 0);
        for (pdf_annot *a = pdf_first_annot(ctx, pdfpage); a; a = pdf_next_annot(ctx, a))
            walk_appearance(w, a);
        for (pdf_annot *a = pdf_first_widget(ctx, pdfpage); a; a = pdf_next_widget(ctx, a))
            walk_appearance(w, a);
    }
    fz_always(ctx)
    {
        placed = w->stand_ins;
        delete w;
    }
    fz_catch(ctx)
    {
        if (fz_caught(ctx) == FZ_ERROR_MEMORY || fz_caught(ctx) == FZ_ERROR_ABORT) {
            engine_pdf_take_back_pictures(ctx, placed);
            fz_rethrow(ctx);
        }
        /* A damaged resource is met again, and reported, when the page
         * runs; what was walked before it stands. */
        fz_warn(ctx, "pictures of the page not weighed: %s", fz_caught_message(ctx));
    }
    return placed;
}

void engine_pdf_take_back_pictures(fz_context *ctx, engine_pdf_stand_ins *stand_ins)
{
    if (!stand_ins)
        return;
    for (auto &p : stand_ins->placed) {
        /* Only our own stand-in is taken out (the store may have let it go
         * and kept the picture decoded since). */
        fz_image *known = (fz_image *)pdf_find_item(ctx, fz_drop_image_imp, p.first);
        if (known == p.second)
            pdf_remove_item(ctx, fz_drop_image_imp, p.first);
        fz_drop_image(ctx, known);
        fz_drop_image(ctx, p.second);
        pdf_drop_obj(ctx, p.first);
    }
    delete stand_ins;
}
