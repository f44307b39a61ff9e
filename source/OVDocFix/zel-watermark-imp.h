/*
 * zel-watermark-imp.h: watermarks written into PDF documents, shared by
 * zel-watermark.cpp (the interface and the OFD side), pdf-watermark.cpp
 * (the PDF side), zel-annot.cpp and pdf-annot.cpp (reading and drawing the
 * annotations).
 *
 * A PDF watermark is one Form XObject marked /ZelWatermark (27 text, 28
 * picture) at its natural size, unrotated; its id is the object's number.
 * Each page that carries it has one /Watermark annotation whose appearance
 * draws the form scaled into the box and turned about its centre.
 */
#ifndef ZEL_WATERMARK_IMP_H
#define ZEL_WATERMARK_IMP_H

#include "zel-annot-imp.h"

#include <string>
#include <vector>

/* What a PDF watermark resource holds, in points. */
struct engine_pdf_wm_content {
    bool text = true;
    float width = 0, height = 0;
    float opacity = 1;
    /* text: one character per entry, each at its own x; the baseline is
     * `baseline` above the bottom */
    std::vector<int> unicodes;
    std::vector<float> xs;
    float size = 0, baseline = 0;
    float rgb[3] = {0, 0, 0};
    std::string family;
    /* picture */
    const unsigned char *png = nullptr;
    size_t png_len = 0;
};

/* Stores the resource; its id (> 0), or 0 with the failure recorded. */
int engine_pdf_add_watermark(zel_document_s *d, const engine_pdf_wm_content &c);
/* Whether `id` names a watermark resource of the document. */
bool engine_pdf_watermark_known(zel_document_s *d, int id);
/* Writes the annotation's appearance and keys for the box (page pixels,
 * unrotated), resource, blend mode and turn. */
zel_result engine_pdf_watermark_draw(zel_annot_s *a, fz_rect px, uint32_t res, int blend, float rotate);
/* Reads a written watermark's own keys after its record was read. */
void engine_pdf_watermark_read(zel_annot_s *a);
/* 1 when a page's annotation list holds a written watermark. */
int engine_pdf_has_watermark(zel_document_s *d);

/* Whether the page has written watermarks laid under its content. */
bool engine_pdf_page_has_underlay(fz_context *ctx, pdf_page *page);
/* Runs the page's annotations of one layer (under the content: the
 * written watermarks of blend mode 1; over it: every other), passing over
 * what the records (may be null) hide; `print` draws as a printer shows
 * them. */
void engine_pdf_run_layer(fz_context *ctx, pdf_page *page, engine_annot_page *pg, fz_device *dev, fz_matrix ctm,
                          fz_cookie *cookie, bool print, bool under);

#endif /* ZEL_WATERMARK_IMP_H */
