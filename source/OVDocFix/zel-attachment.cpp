/*
 * zel-attachment.cpp: reading an OFD document's attachments (the
 * Attachments file that Document.xml names) by ID, for the actions that
 * open one.  A handle is a copy of what the list says; the file's bytes are
 * read when asked for, and can be streamed to a descriptor whatever their
 * size (the package's entry limit bounds only what is read into memory).
 */
#include "zel-imp.h"

#include "ofd-imp.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <new>
#include <string>

struct zel_attachment_s {
    uint32_t id = 0;
    std::string name, format;
    bool has_name = false, has_format = false;
    std::string path; /* clean package path of its file */
};

static ofd_document *engine_attachment_doc(zel_document_s *d)
{
    if (engine_check_document(d) != ZEL_OK)
        return nullptr;
    ofd_document *ofd = d->format == ZEL_FORMAT_OFD ? ofd_document_from_fz(d->doc) : nullptr;
    if (!ofd)
        engine_set_error(d, ZEL_ERROR_UNSUPPORTED, "attachments of a PDF document");
    return ofd;
}

/* The Attachments file parsed (a new DOM), or null (recorded). */
static pugi::xml_document *engine_attachment_list(zel_document_s *d, ofd_document *ofd,
                                                  std::string *dir)
{
    ofd_body *body = ofd_active_body(ofd);
    if (!body->xml)
        return nullptr;
    std::string ref = ofd_child_text(body->xml->document_element(), "Attachments");
    std::string path = ref.empty() ? ref : ofd_resolve(body->dir, ref.c_str());
    if (path.empty()) {
        engine_set_error(d, ZEL_ERROR_ARGUMENT, "the document has no attachments");
        return nullptr;
    }
    *dir = ofd_dirname(path);
    fz_context *ctx = d->ctx;
    pugi::xml_document *xml = nullptr;
    fz_var(xml);
    fz_try(ctx) xml = ofd_load_xml(ctx, ofd->pkg, path);
    fz_catch(ctx)
    {
        engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
        xml = nullptr;
    }
    return xml;
}

static char *engine_copy_text(const std::string &s)
{
    char *copy = static_cast<char *>(zel_malloc(s.size() + 1));
    if (copy)
        memcpy(copy, s.c_str(), s.size() + 1);
    return copy;
}

static bool engine_write_all(int fd, const unsigned char *data, size_t len)
{
    while (len > 0) {
        ssize_t n = write(fd, data, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        len -= (size_t)n;
    }
    return true;
}

extern "C" {

ZEL_API zel_attachment_s *zel_get_attachment_by_id(zel_document_s *d, uint32_t id)
{
    ofd_document *ofd = engine_attachment_doc(d);
    if (!ofd)
        return nullptr;
    std::string dir;
    pugi::xml_document *list = engine_attachment_list(d, ofd, &dir);
    if (!list)
        return nullptr;
    zel_attachment_s *att = nullptr;
    pugi::xml_node root = list->document_element();
    for (pugi::xml_node a = ofd_child(root, "Attachment"); a; a = ofd_next(a, "Attachment")) {
        if (id == 0 || ofd_attr_id(a, "ID") != id)
            continue;
        std::string loc = ofd_child_text(a, "FileLoc");
        std::string path = loc.empty() ? loc : ofd_resolve(dir, loc.c_str());
        if (path.empty())
            break;
        att = new (std::nothrow) zel_attachment_s;
        if (!att)
            break;
        att->id = id;
        att->path = path;
        if (ofd_attr(a, "Name")) {
            att->name = ofd_attr(a, "Name").value();
            att->has_name = true;
        }
        if (ofd_attr(a, "Format")) {
            att->format = ofd_attr(a, "Format").value();
            att->has_format = !att->format.empty();
        }
        break;
    }
    delete list;
    if (!att)
        engine_set_error(d, ZEL_ERROR_ARGUMENT, "no attachment %u", id);
    return att;
}

ZEL_API char *zel_attachment_get_name(zel_document_s *d, zel_attachment_s *att)
{
    return att && att->has_name ? engine_copy_text(att->name) : nullptr;
}

ZEL_API char *zel_attachment_get_format(zel_document_s *d, zel_attachment_s *att)
{
    return att && att->has_format ? engine_copy_text(att->format) : nullptr;
}

ZEL_API zel_result zel_attachment_get_data(zel_document_s *d, zel_attachment_s *att,
                                           unsigned char **data, int64_t *length)
{
    if (data)
        *data = nullptr;
    if (length)
        *length = 0;
    ofd_document *ofd = engine_attachment_doc(d);
    if (!ofd)
        return d ? d->error.code : (zel_result)ZEL_ERROR_ARGUMENT;
    if (!att || !data || !length)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no attachment");
    fz_context *ctx = d->ctx;
    fz_buffer *buf = nullptr;
    zel_result rc = ZEL_OK;
    fz_var(buf);
    fz_var(rc);
    fz_try(ctx) buf = ofd_read_entry(ctx, ofd->pkg, att->path);
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    if (rc != ZEL_OK)
        return rc;
    unsigned char *copy = static_cast<unsigned char *>(zel_malloc(buf->len + 1));
    if (!copy) {
        fz_drop_buffer(ctx, buf);
        return engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
    }
    memcpy(copy, buf->data, buf->len);
    copy[buf->len] = 0;
    *data = copy;
    *length = (int64_t)buf->len;
    fz_drop_buffer(ctx, buf);
    return ZEL_OK;
}

ZEL_API zel_result zel_attachment_write_fd(zel_document_s *d, zel_attachment_s *att, int fd)
{
    ofd_document *ofd = engine_attachment_doc(d);
    if (!ofd)
        return d ? d->error.code : (zel_result)ZEL_ERROR_ARGUMENT;
    if (!att || fd < 0)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no attachment or descriptor");
    fz_context *ctx = d->ctx;
    ofd_package *pkg = ofd->pkg;
    fz_stream *stm = nullptr;
    unsigned char *block = nullptr;
    int written = 1;
    zel_result rc = ZEL_OK;
    fz_var(stm);
    fz_var(block);
    fz_var(written);
    fz_var(rc);
    fz_try(ctx)
    {
        /* Streamed, changed or stored alike: an attachment may be far
         * larger than what a whole read is allowed to hold. */
        stm = ofd_open_entry(ctx, pkg, att->path);
        block = static_cast<unsigned char *>(fz_malloc(ctx, 1 << 16));
        size_t n;
        while (written && (n = fz_read(ctx, stm, block, 1 << 16)) > 0)
            written = engine_write_all(fd, block, n);
    }
    fz_always(ctx)
    {
        fz_free(ctx, block);
        fz_drop_stream(ctx, stm);
    }
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    if (rc == ZEL_OK && !written)
        rc = engine_set_error(d, ZEL_ERROR_SAVE, "the attachment could not be written: %s",
                              strerror(errno));
    return rc;
}

ZEL_API void zel_drop_attachment(zel_document_s *d, zel_attachment_s *att)
{
    delete att;
}

} /* extern "C" */
