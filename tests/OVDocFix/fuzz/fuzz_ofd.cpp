// libFuzzer target: an OFD package from memory through the reader, as the
// engine uses it: open, count pages, bound and draw page 1 at a small size;
// then edit the annotations of page 1, seal it the way sealing writes a
// seal (with made-up digests and value) and take that seal and the
// package's own seals out again, edit its pages (pages of the same package
// inserted too) and write it.
// Any failure must come back as a MuPDF error or a refused edit, never as a
// crash or a hang.
#include "ofd-imp.h"
#include "zel-memory.h"
#include "fuzz-context.h"

#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <unistd.h>

static void fuzz_draw_first_page(fz_context *ctx, fz_document *doc)
{
    fz_page *page = nullptr;
    fz_pixmap *pix = nullptr;
    fz_device *dev = nullptr;
    fz_var(page);
    fz_var(pix);
    fz_var(dev);
    fz_try(ctx)
    {
        page = fz_load_page(ctx, doc, 0);
        fz_rect r = fz_bound_page(ctx, page);
        float w = r.x1 - r.x0, h = r.y1 - r.y0;
        float k = 96.0f / (w > h ? w : h); /* the page in 96 x 96 pixels */
        fz_matrix ctm = fz_concat(fz_translate(-r.x0, -r.y0), fz_scale(k, k));
        fz_irect box = fz_round_rect(fz_transform_rect(r, ctm));
        pix = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), box, nullptr, 0);
        fz_clear_pixmap_with_value(ctx, pix, 255);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        fz_run_page(ctx, page, dev, ctm, nullptr);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) {}
}

/* Annotation edits on the first page: the first annotation moved and
 * resized (its units scaled), given a text and a date, the last one
 * deleted, and a new one drawn; the save below writes them. */
static void fuzz_edit_annots(fz_context *ctx, ofd_document *doc)
{
    ofd_body *body = ofd_active_body(doc);
    if (body->pages.empty())
        return;
    const uint32_t page_id = body->pages[0].id;
    ofd_page_annots *store = nullptr;
    fz_var(store);
    fz_try(ctx) store = ofd_load_page_annots(ctx, doc, body, page_id);
    fz_catch(ctx) return;
    try {
        ofd_error err;
        ofd_annot *first = nullptr, *last = nullptr;
        for (ofd_annot *a : store->annots)
            if (!a->dead) {
                if (!first)
                    first = a;
                last = a;
            }
        if (first) {
            ofd_annot_set_boundary(ctx, doc, store, first, fz_make_rect(10, 10, 50, 30), &err);
            ofd_annot_set_text(ctx, doc, store, first, OFD_ANNOT_REMARK, "fuzz", &err);
            ofd_annot_set_date(ctx, doc, store, first, 1700000000, &err);
        }
        if (last && last != first)
            ofd_annot_remove(ctx, doc, store, last, &err);
        if (ofd_annot *made = ofd_annot_add(ctx, doc, body, page_id, store, 4, 1700000000, &err)) {
            ofd_annot_drawing drawing;
            drawing.boundary = fz_make_rect(20, 20, 60, 40);
            drawing.path = "M 1 1 L 39 1 L 39 19 L 1 19 C";
            drawing.line_width = 0.5f;
            ofd_annot_draw(ctx, doc, body, store, made, drawing, &err);
        }
    } catch (...) {
        /* Only running out of memory throws here. */
    }
}

static bool fuzz_count_file(void *state, const std::string &, const unsigned char *, size_t size,
                            ofd_error *)
{
    *static_cast<size_t *>(state) += size;
    return true;
}

/* A seal written over the package's list, numbering and files, then the
 * deletions of every seal, as sealing and deleting do them. */
static void fuzz_seal(fz_context *ctx, ofd_document *doc)
{
    try {
        ofd_sign_plan plan;
        ofd_error err;
        if (!ofd_plan_signature(ctx, doc, 2, &plan, &err))
            return;
        size_t bytes = 0;
        if (!ofd_visit_signed_files(ctx, doc, plan, fuzz_count_file, &bytes, &err))
            return;
        ofd_new_signature sig;
        sig.provider = "fuzz";
        sig.sign_method = "1.2.156.10197.1.501";
        sig.digest_method = "1.2.156.10197.1.401";
        sig.date = "20240101000000Z";
        sig.seal = "seal";
        ofd_new_stamp st;
        st.boundary = fz_make_rect(10, 10, 50, 50);
        sig.stamps.push_back(st);
        st.clip = fz_make_rect(0, 0, 20, 40);
        sig.stamps.push_back(st);
        std::vector<std::pair<std::string, std::string>> checks = {{"OFD.xml", "AAAA"}};
        std::string xml = ofd_signature_file(plan, sig, checks);
        ofd_commit_signature(ctx, doc, plan, sig, xml, "value", &err);
        ofd_signatures *signs = nullptr;
        ofd_guard(ctx, [&] { signs = ofd_load_signatures(ctx, doc, ofd_active_body(doc)); });
        for (size_t i = signs->list.size(); i-- > 0;) {
            ofd_signature *s = signs->list[i];
            std::vector<std::string> files;
            ofd_files_deletion_changes(ctx, doc, s, &files);
            for (ofd_signature *other : signs->list)
                ofd_signature_covers(ctx, doc, other, files);
            ofd_remove_signature(ctx, doc, s, &err);
        }
    } catch (...) {
    }
}

/* Page edits and a save of the edited package (to nowhere). */
static void fuzz_edit_and_save(fz_context *ctx, fz_document *fzdoc, const uint8_t *data, size_t size)
{
    ofd_document *doc = ofd_document_from_fz(fzdoc);
    fz_stream *stm = nullptr;
    fz_document *other = nullptr;
    fz_var(stm);
    fz_var(other);
    fz_try(ctx)
    {
        stm = fz_open_memory(ctx, data, size);
        other = ofd_open_document(ctx, stm, 0, -1);
    }
    fz_catch(ctx) {}
    fuzz_edit_annots(ctx, doc);
    fuzz_seal(ctx, doc);
    ofd_error err;
    int count = (int)ofd_active_body(doc)->pages.size();
    ofd_move_page(ctx, doc, 0, count - 1, &err);
    ofd_insert_blank_page(ctx, doc, 1, fz_make_rect(0, 0, 210, 297), &err);
    if (other) {
        std::vector<int> pages;
        for (int i = 0; i < (int)ofd_active_body(ofd_document_from_fz(other))->pages.size() && i < 4; i++)
            pages.push_back(i);
        ofd_import_pages(ctx, doc, ofd_document_from_fz(other), pages, 0, &err);
    }
    ofd_delete_page(ctx, doc, 1, &err);
    int fd = open("/dev/null", O_WRONLY);
    std::string why;
    if (fd >= 0)
        ofd_write_package(ctx, doc, fd, &why);
    if (fd >= 0)
        close(fd);
    fz_drop_document(ctx, other);
    fz_drop_stream(ctx, stm);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fz_context *ctx = fuzz_context();
    fz_stream *stm = nullptr;
    fz_document *doc = nullptr;
    fz_var(stm);
    fz_var(doc);
    fz_try(ctx)
    {
        stm = fz_open_memory(ctx, data, size);
        doc = ofd_open_document(ctx, stm, 0, -1);
        if (fz_count_pages(ctx, doc) > 0) {
            fuzz_draw_first_page(ctx, doc);
            fuzz_edit_and_save(ctx, doc, data, size);
        }
    }
    fz_always(ctx)
    {
        fz_drop_document(ctx, doc);
        fz_drop_stream(ctx, stm);
    }
    fz_catch(ctx) {}
    return 0;
}
