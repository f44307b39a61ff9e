// libFuzzer target: the two readers of a package that work on raw bytes
// before any XML is parsed, reached directly rather than through a whole
// document.  The first byte of the input chooses:
//  - even: the rest is a ZIP.  Its directory is checked and indexed on
//    demand (a name found, a name missing, which reads every record), each
//    entry read, and the writer's reading of the same directory copies every
//    entry raw.  Names looked up from the last back, which a package finds
//    by skimming ahead of the records it has read, must open the very bytes
//    a package that indexed every record first opens.
//  - odd: the rest is a Document.xml.  The fast page-list reader cuts its
//    list; when it does, its pages must be the ones the parser finds in the
//    whole file, and the cut elements must join the tree again.
// Any failure must come back as a MuPDF error or a refusal, never as a
// crash, a hang or a page list that differs from the parser's.
#include "ofd-imp.h"
#include "zel-memory.h"
#include "fuzz-context.h"

#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void fuzz_read_entry(fz_context *ctx, ofd_package *pkg, const std::string &name)
{
    fz_buffer *buf = nullptr;
    fz_var(buf);
    fz_try(ctx) buf = ofd_read_entry(ctx, pkg, name);
    fz_always(ctx) fz_drop_buffer(ctx, buf);
    fz_catch(ctx) {}
}

/* The entry's bytes, or "-" when it cannot be read. */
static std::string fuzz_entry_bytes(fz_context *ctx, ofd_package *pkg, const std::string &name)
{
    std::string out = "-";
    fz_buffer *buf = nullptr;
    fz_var(buf);
    fz_try(ctx)
    {
        buf = ofd_read_entry(ctx, pkg, name);
        out.assign((const char *)buf->data, buf->len);
        out.insert(0, "+");
    }
    fz_always(ctx) fz_drop_buffer(ctx, buf);
    fz_catch(ctx) out = "-";
    return out;
}

static void fuzz_lookups_agree(fz_context *ctx, fz_stream *stm, const std::vector<std::string> &names)
{
    ofd_package *ahead = nullptr, *whole = nullptr;
    fz_var(ahead);
    fz_var(whole);
    /* Every name is taken ahead when it can be, however near. */
    ofd_skim_near = 0;
    fz_try(ctx)
    {
        ahead = ofd_open_package(ctx, stm);
        whole = ofd_open_package(ctx, stm);
        ofd_index_whole_package(whole);
        for (size_t i = names.size(); i-- > 0;)
            if (fuzz_entry_bytes(ctx, ahead, names[i]) != fuzz_entry_bytes(ctx, whole, names[i]))
                abort();
    }
    fz_always(ctx)
    {
        ofd_drop_package(ctx, ahead);
        ofd_drop_package(ctx, whole);
    }
    fz_catch(ctx) {}
}

static void fuzz_package(fz_context *ctx, fz_stream *stm)
{
    ofd_package *pkg = nullptr;
    std::vector<std::string> names;
    fz_var(pkg);
    fz_try(ctx)
    {
        pkg = ofd_open_package(ctx, stm);
        fuzz_read_entry(ctx, pkg, "OFD.xml");
        ofd_has_entry(ctx, pkg, "Doc_0/Document.xml");
        ofd_has_entry(ctx, pkg, "no/such/entry");
        ofd_index_whole_package(pkg);
        for (size_t i = 0; i < pkg->entries.size() && i < 64; i++) {
            const ofd_entry &e = pkg->entries[i];
            names.emplace_back(pkg->names.data() + e.clean, e.clean_len);
        }
        for (const std::string &name : names)
            fuzz_read_entry(ctx, pkg, name);
        /* The last few names, and one of them in capitals, to look up
         * from the last back. */
        names.clear();
        const size_t n = pkg->entries.size();
        for (size_t i = n > 12 ? n - 12 : 0; i < n; i++) {
            const ofd_entry &e = pkg->entries[i];
            names.emplace_back(pkg->names.data() + e.clean, e.clean_len);
        }
        if (!names.empty()) {
            std::string upper = names.back();
            for (char &c : upper)
                if (c >= 'a' && c <= 'z')
                    c = (char)(c - 'a' + 'A');
            names.insert(names.begin(), upper);
        }
        names.push_back("Doc_0/Document.xml");
    }
    fz_always(ctx) ofd_drop_package(ctx, pkg);
    fz_catch(ctx) {}
    fuzz_lookups_agree(ctx, stm, names);

    std::vector<ofd_zip_entry> entries;
    std::string why;
    if (!ofd_zip_read_directory(ctx, stm, &entries, &why))
        return;
    int fd = open("/dev/null", O_WRONLY);
    if (fd < 0)
        return;
    ofd_zip_out out;
    ofd_zip_out_init(&out, fd);
    for (size_t i = 0; i < entries.size() && i < 64; i++)
        ofd_zip_copy_raw(ctx, &out, stm, entries[i]);
    ofd_zip_finish(&out);
    close(fd);
}

/* The pages as the parser reads them from the whole file. */
static std::vector<std::pair<uint32_t, std::string>> fuzz_parsed_pages(pugi::xml_node root)
{
    std::vector<std::pair<uint32_t, std::string>> out;
    static const char *const names[] = {"ID", "BaseLoc"};
    pugi::xml_node pages = ofd_child(root, "Pages");
    for (pugi::xml_node p = ofd_child(pages, "Page"); p; p = ofd_next(p, "Page")) {
        pugi::xml_attribute at[2];
        ofd_read_attrs(p, names, 2, at);
        out.emplace_back(ofd_id_value(at[0]), at[1].value());
    }
    return out;
}

static void fuzz_page_list(fz_context *ctx, const uint8_t *data, size_t size)
{
    fz_buffer *buf = nullptr;
    pugi::xml_document *whole = nullptr;
    ofd_body body;
    body.root = "Doc_0/Document.xml";
    fz_var(buf);
    fz_var(whole);
    fz_try(ctx)
    {
        /* Room for the NUL the reader puts after the bytes. */
        buf = fz_new_buffer(ctx, size + 1);
        fz_append_data(ctx, buf, data, size);
        if (ofd_cut_page_list(ctx, &body, buf)) {
            whole = ofd_parse_xml(ctx, (const char *)data, size, "whole");
            const auto parsed = fuzz_parsed_pages(whole->document_element());
            if (parsed.size() != body.pages.size())
                abort();
            for (size_t i = 0; i < parsed.size(); i++) {
                const ofd_page_ref &ref = body.pages[i];
                const std::string base = ref.base_len ? std::string(ref.base, ref.base_len)
                                                      : std::string(ref.base ? ref.base : "");
                if (ref.id != parsed[i].first || base != parsed[i].second)
                    abort();
            }
            if (!ofd_load_page_elements(&body))
                abort();
            if (fuzz_parsed_pages(body.xml->document_element()) != parsed)
                abort();
        }
    }
    fz_always(ctx)
    {
        delete whole;
        delete body.xml;
        fz_drop_buffer(ctx, body.xml_text);
        fz_drop_buffer(ctx, body.page_text);
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx) {}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    fz_context *ctx = fuzz_context();
    if (data[0] & 1) {
        fuzz_page_list(ctx, data + 1, size - 1);
        return 0;
    }
    fz_stream *stm = nullptr;
    fz_var(stm);
    fz_try(ctx)
    {
        stm = fz_open_memory(ctx, data + 1, size - 1);
        fuzz_package(ctx, stm);
    }
    fz_always(ctx) fz_drop_stream(ctx, stm);
    fz_catch(ctx) {}
    return 0;
}
