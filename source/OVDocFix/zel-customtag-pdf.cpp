/*
 * zel-customtag-pdf.cpp: the semantic tree of a PDF document, kept as one XML
 * stream (/ZelCustomTags) of the catalog in the shape of the tree's export.
 *
 * PDF text has no object that a tag could name for good (MuPDF's lines are
 * renumbered by any change of layout), so a link stores what it linked:
 * the page object's number (PageRef), the text (Text) and the glyph boxes
 * in page points, as "x y w h" quadruples.  A page that is deleted takes
 * its links with it.
 */
#include "zel-customtag-imp.h"

#include <string.h>

// The calls in this file use the result unchecked, so d has to be a document that MuPDF opened as
// a PDF.
static pdf_document *pdf_tags_pdf(zel_document_s *d)
{
    return pdf_document_from_fz_document(d->ctx, d->doc);
}

// A list that is already there is left alone. A new one belongs to the store through list_owned,
// and engine_tag_store_free deletes it.
void pdf_tags_ensure_list(engine_tag_store *store)
{
    if (store->list)
        return;
    pugi::xml_document *list = new pugi::xml_document;
    pugi::xml_node root = list->append_child("ofd:CustomTags");
    root.append_attribute("xmlns:ofd") = OFD_DEFAULT_NAMESPACE;
    store->list = list;
    store->list_owned = true;
}

// Makes an entry's first element child a root tag and builds the tags below it. An entry without
// an element gets no node but stays in the list, so a later save writes it back.
static void pdf_tags_adopt_entry(engine_tag_store *store, pugi::xml_node entry)
{
    pugi::xml_node tag;
    for (pugi::xml_node c = entry.first_child(); c && !tag; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            tag = c;
    if (!tag)
        return;
    engine_tag_file f;
    f.xml = store->list;
    // The XML is the store's list, which list_owned frees; owning it here as well would delete it
    // twice.
    f.owned = false;
    f.entry = entry;
    store->files.push_back(f);
    zel_customtag_s *node = new zel_customtag_s;
    node->store = store;
    node->parent = nullptr;
    node->elem = tag;
    node->file = (int)store->files.size() - 1;
    node->dead = false;
    node->name = ofd_local_name(tag);
    store->all.push_back(node);
    store->roots.push_back(node);
    ofd_tags_build_children(store, node);
}

// A missing stream gives an empty tree, and one that cannot be read gives an empty tree plus a
// note in problems. A memory failure is thrown, so that engine_tag_store_of does not keep a tree
// that was cut short.
void pdf_tags_load(zel_document_s *d, engine_tag_store *store)
{
    store->pdf = true;
    // Set before reading, so a damaged stream is not parsed again at each call.
    store->loaded = true;
    fz_context *ctx = d->ctx;
    fz_buffer *buf = nullptr;
    // The error is carried out of the catch, so that the buffer is dropped at one place before
    // anything is rethrown.
    ofd_error failed = {0, ""};
    try {
        ofd_guard(ctx, [&] {
            pdf_obj *catalog = pdf_dict_get(ctx, pdf_trailer(ctx, pdf_tags_pdf(d)), PDF_NAME(Root));
            pdf_obj *stream = pdf_dict_gets(ctx, catalog, "ZelCustomTags");
            if (pdf_is_stream(ctx, stream))
                buf = pdf_load_stream(ctx, stream);
        });
        if (!buf)
            return;
        pugi::xml_document *xml = nullptr;
        ofd_guard(ctx, [&] { xml = ofd_parse_xml(ctx, (const char *)buf->data, buf->len, "custom tags"); });
        store->list = xml;
        store->list_owned = true;
    } catch (const ofd_error &e) {
        failed = e;
    }
    fz_drop_buffer(ctx, buf);
    if (failed.code == FZ_ERROR_MEMORY)
        throw failed;
    if (failed.code) {
        store->problems = std::string("the tree's stream: ") + failed.message;
        return;
    }
    if (!store->list)
        return;
    pugi::xml_node root = store->list->document_element();
    for (pugi::xml_node e = ofd_child(root, "CustomTag"); e; e = ofd_next(e, "CustomTag"))
        pdf_tags_adopt_entry(store, e);
}

// Adds an entry at the end without an anchor, else directly before or after it, and returns its
// index in store->files. It changes the XML in memory; the caller has to save.
int pdf_tags_new_entry(engine_tag_store *store, pugi::xml_node root, const char *type_id,
                       pugi::xml_node anchor, bool after)
{
    pdf_tags_ensure_list(store);
    pugi::xml_node list = store->list->document_element();
    pugi::xml_node entry = !anchor ? list.append_child("ofd:CustomTag")
                           : after ? list.insert_child_after("ofd:CustomTag", anchor)
                                   : list.insert_child_before("ofd:CustomTag", anchor);
    entry.append_attribute("TypeID") = type_id ? type_id : "";
    // A deep copy, since root may belong to a scratch document that dies after the call.
    pugi::xml_node copy = entry.append_copy(root);
    /* Declarations in scope where the tag came from go with it, unless
     * the list makes them already. */
    for (pugi::xml_node n = root.parent(); n && n.type() == pugi::node_element; n = n.parent())
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
            if (!strncmp(a.name(), "xmlns", 5) && !copy.attribute(a.name()) &&
                strcmp(list.attribute(a.name()).value(), a.value()) != 0)
                copy.append_attribute(a.name()) = a.value();
    engine_tag_file f;
    f.xml = store->list;
    f.owned = false;
    f.entry = entry;
    store->files.push_back(f);
    return (int)store->files.size() - 1;
}

namespace {
// Gathers the pieces in which pugixml hands over its output.
struct pdf_tags_writer : pugi::xml_writer {
    std::string out;
    void write(const void *data, size_t size) override { out.append((const char *)data, size); }
};
} // namespace

// Writes the whole list at once, whatever the size of the edit. Without a list the PDF stays
// untouched.
void pdf_tags_save(zel_document_s *d, engine_tag_store *store)
{
    if (!store->list)
        return;
    pdf_tags_writer writer;
    // The declaration is written by hand, and format_no_declaration keeps pugixml from adding a
    // second one.
    writer.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    store->list->save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    fz_context *ctx = d->ctx;
    fz_buffer *buf = nullptr;
    ofd_error failed = {0, ""};
    try {
        ofd_guard(ctx, [&] {
            buf = fz_new_buffer_from_copied_data(ctx, (const unsigned char *)writer.out.data(),
                                                 writer.out.size());
            pdf_document *pdf = pdf_tags_pdf(d);
            pdf_obj *catalog = pdf_dict_get(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Root));
            pdf_obj *stream = pdf_dict_gets(ctx, catalog, "ZelCustomTags");
            // A stream with its own object number is updated in place, so repeated saves reuse
            // that object; otherwise a new stream is added and the catalog pointed at it.
            if (pdf_is_stream(ctx, stream) && pdf_is_indirect(ctx, stream)) {
                pdf_update_stream(ctx, pdf, stream, buf, 0);
            } else {
                pdf_obj *added = pdf_add_stream(ctx, pdf, buf, nullptr, 0);
                // This takes over the reference that pdf_add_stream returned, so added is not
                // dropped here.
                pdf_dict_puts_drop(ctx, catalog, "ZelCustomTags", added);
            }
        });
    } catch (const ofd_error &e) {
        failed = e;
    }
    fz_drop_buffer(ctx, buf);
    if (failed.code)
        throw failed;
}

// Compares page by page and gives a 0-based index, or -1 when no page has the number. With pages
// at objects 4, 9 and 12, number 9 gives 1.
int pdf_tags_page_index(zel_document_s *d, uint32_t num)
{
    int count = zel_count_pages(d);
    for (int i = 0; i < count; i++)
        if (pdf_tags_page_num(d, i) == num)
            return i;
    return -1;
}

// Takes a 0-based index; 0 stands for failure, since object 0 of a PDF heads the free list and is
// no page.
uint32_t pdf_tags_page_num(zel_document_s *d, int index)
{
    fz_context *ctx = d->ctx;
    int num = 0;
    // Keeps num in memory, so that its value is defined after the longjmp of a MuPDF error.
    fz_var(num);
    fz_try(ctx) num = pdf_to_num(ctx, pdf_lookup_page_obj(ctx, pdf_tags_pdf(d), index));
    fz_catch(ctx) num = 0;
    return num > 0 ? (uint32_t)num : 0;
}
