/*
 * zel-pdf-out-spill.cpp: a converted PDF's streams kept on disk once their
 * page is written.
 *
 * MuPDF writes a PDF it makes from memory, at the end, so every page's
 * content and pictures would stay in memory until the last page is done:
 * converting 50,000 pages passed the document's memory budget.  Instead
 * the PDF being made is given a file of its own, an unlinked temporary
 * file: once the document holds a sixteenth of its memory budget, each
 * page's new streams (and those held before) are compressed as the end
 * would compress them when the page is written, their bytes appended to
 * that file, and their objects pointed there, as the objects of a PDF
 * read from disk are.  The writer reads them back when it writes the
 * file, so the bytes written do not change; what a page leaves in memory
 * is its dictionaries.
 */
#include "zel-convert.h"

#include "ofd-imp.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* MuPDF reads a stream of a file up to its Length and then looks for the
 * keyword that ends it; each stream is followed by it, as in a PDF. */
static const char engine_spill_end[] = "\nendstream\n";

static void engine_spill_write(fz_context *ctx, engine_pdf_spill *spill, const unsigned char *data, size_t len)
{
    while (len > 0) {
        const ssize_t n = pwrite(spill->fd, data, len, (off_t)spill->size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "cannot write the temporary file of the conversion: %s",
                     strerror(n < 0 ? errno : ENOSPC));
        spill->size += n;
        data += n;
        len -= (size_t)n;
    }
}

void engine_begin_pdf_spill(fz_context *ctx, pdf_document *pdf, engine_pdf_spill *spill)
{
    const char *dir = getenv("TMPDIR");
    if (!dir || !*dir)
        dir = "/tmp";
    char name[4096];
    if (snprintf(name, sizeof name, "%s/mirvex-convert-XXXXXX", dir) >= (int)sizeof name)
        return;
    spill->fd = mkostemp(name, O_CLOEXEC);
    if (spill->fd < 0) {
        fz_warn(ctx, "no temporary file for the conversion (%s): its pages stay in memory", strerror(errno));
        return;
    }
    fz_try(ctx)
    {
        pdf->file = ofd_open_file_stream(ctx, name);
        /* Offset 0 would mean "no stream". */
        engine_spill_write(ctx, spill, (const unsigned char *)"%", 1);
    }
    fz_always(ctx) unlink(name);
    fz_catch(ctx)
    {
        if (fz_caught(ctx) == FZ_ERROR_MEMORY)
            fz_rethrow(ctx);
        fz_warn(ctx, "%s: the conversion's pages stay in memory", fz_caught_message(ctx));
        fz_drop_stream(ctx, pdf->file);
        pdf->file = nullptr;
        engine_end_pdf_spill(spill);
    }
}

void engine_end_pdf_spill(engine_pdf_spill *spill)
{
    if (spill->fd >= 0)
        close(spill->fd);
    spill->fd = -1;
}

/* Moves one stream's bytes to the file. */
static void engine_spill_stream(fz_context *ctx, engine_pdf_spill *spill, pdf_xref_entry *x)
{
    fz_buffer *buf = x->stm_buf;
    const int64_t at = spill->size;
    engine_spill_write(ctx, spill, buf->data, buf->len);
    engine_spill_write(ctx, spill, (const unsigned char *)engine_spill_end, sizeof engine_spill_end - 1);
    x->stm_ofs = at;
    x->stm_buf = nullptr;
    fz_drop_buffer(ctx, buf);
}

void engine_spill_new_streams(fz_context *ctx, pdf_document *pdf, engine_pdf_spill *spill, int from,
                              engine_flate_pass *pass)
{
    if (spill->fd < 0)
        return;
    const int end = pdf_xref_len(ctx, pdf);
    for (int num = from > 0 ? from : 1; num < end; num++) {
        pdf_xref_entry *x = pdf_get_xref_entry_no_null(ctx, pdf, num);
        if (!x->stm_buf || !x->obj)
            continue;
        engine_deflate_new_stream(ctx, pdf, num, pass);
        x = pdf_get_xref_entry_no_null(ctx, pdf, num);
        /* The Length MuPDF gave it is what is read back. */
        if (x->stm_buf && (size_t)pdf_dict_get_int(ctx, x->obj, PDF_NAME(Length)) == x->stm_buf->len)
            engine_spill_stream(ctx, spill, x);
    }
}
