/* The document's description carried into a PDF written from it: its
 * title, author, subject and keywords become the Info dictionary's. */
#include "zel-convert.h"

#include <string>

engine_pdf_description engine_read_pdf_description(zel_document_s *d)
{
    engine_pdf_description description;
    try {
        description.title = zel_document_get_title(d);
        description.author = zel_document_get_author(d);
        description.subject = zel_document_get_subject(d);
        description.keywords = zel_document_get_keywords(d);
    } catch (...) {
        /* Out of memory: the PDF goes without its description. */
        return engine_pdf_description();
    }
    return description;
}

void engine_write_pdf_description(fz_context *ctx, pdf_document *pdf, const engine_pdf_description &description)
{
    const struct {
        const char *key;
        const std::string &text;
    } fields[] = {
        {"Title", description.title},
        {"Author", description.author},
        {"Subject", description.subject},
        {"Keywords", description.keywords},
    };
    for (const auto &field : fields)
        if (!field.text.empty())
            engine_pdf_set_info_text(ctx, pdf, field.key, field.text.c_str());
}
