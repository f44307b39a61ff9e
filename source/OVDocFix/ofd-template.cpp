/*
 * ofd-template.cpp: the mark of a template document.
 *
 * A template (a document the template designer edits) carries an OFD
 * extension: in the extension list that Document.xml's Extensions names,
 * an Extension whose AppName is "Mirvex.Template" and whose ExtendData
 * names the list file of its form store.  The store is our own:
 *
 *     <Forms Version="1"/>                      an empty store
 *     <Forms Version="1">
 *       <FormPage Index="1">
 *         <Field BaseLoc="Field_1.xml"/>        one entry per field record,
 *       </FormPage>                             beside the list, in order
 *     </Forms>
 *
 * Conversions for the designer write an empty store; the form calls fill
 * it.  Whether a file is a template is read from OFD.xml, the first
 * document's Document.xml and its extension list only.
 */
#include "ofd-out.h"

#include <string.h>
#include <time.h>

#include <memory>

static const char OFD_TEMPLATE_APP[] = "Mirvex.Template";
static const char OFD_FORM_STORE[] = "Forms/Forms.xml";

/* The form store's empty list. */
pugi::xml_document *ofd_new_form_store(void)
{
    pugi::xml_document *xml = new pugi::xml_document;
    pugi::xml_node decl = xml->append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    xml->append_child("Forms").append_attribute("Version") = 1;
    return xml;
}

/* Adds the template's Extension to an extension list; `prefix` is the
 * list's element prefix ("ofd:" or ""), the store's path relative to the
 * list's folder. */
static void ofd_add_template_extension(pugi::xml_node list, const std::string &prefix,
                                       const std::string &store)
{
    pugi::xml_node ext = list.append_child((prefix + "Extension").c_str());
    ext.append_attribute("AppName") = OFD_TEMPLATE_APP;
    ext.append_attribute("AppVersion") = "1.0";
    time_t now = time(nullptr);
    struct tm tm;
    char date[16] = "";
    if (localtime_r(&now, &tm) && strftime(date, sizeof date, "%Y-%m-%d", &tm))
        ext.append_attribute("Date") = date;
    ext.append_child((prefix + "ExtendData").c_str()).text().set(store.c_str());
}

static bool ofd_is_template_extension(pugi::xml_node ext)
{
    return !strcmp(ofd_attr(ext, "AppName").value(), OFD_TEMPLATE_APP);
}

void ofd_out_mark_template(fz_context *ctx, ofd_out *out, pugi::xml_node document_root)
{
    ofd_out_element(document_root, "Extensions").text().set("Extensions.xml");
    pugi::xml_document list;
    pugi::xml_node decl = list.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = ofd_out_element(list, "Extensions");
    root.append_attribute("xmlns:ofd") = OFD_DEFAULT_NAMESPACE;
    ofd_add_template_extension(root, OFD_OUT_PREFIX, OFD_FORM_STORE);
    ofd_out_write_xml(ctx, out, "Doc_0/Extensions.xml", list);
    pugi::xml_document *store = ofd_new_form_store();
    try {
        ofd_out_write_xml(ctx, out, std::string("Doc_0/") + OFD_FORM_STORE, *store);
    } catch (...) {
        delete store;
        throw;
    }
    delete store;
}

/* ---- marking an open document ----------------------------------------------- */

/* The element prefix of a file's root ("ofd:" or ""). */
static std::string ofd_prefix_of(pugi::xml_node root)
{
    const char *name = root.name();
    const char *colon = strrchr(name, ':');
    return colon ? std::string(name, colon - name + 1) : std::string();
}

/* The path of the body's extension list, "" when it has none. */
static std::string ofd_extension_list(ofd_body *body)
{
    std::string list = ofd_child_text(body->xml->document_element(), "Extensions");
    return list.empty() ? list : ofd_resolve(body->dir, list.c_str());
}

static bool ofd_list_has_mark(pugi::xml_node root)
{
    for (pugi::xml_node e = ofd_child(root, "Extension"); e; e = ofd_next(e, "Extension"))
        if (ofd_is_template_extension(e))
            return true;
    return false;
}

/* Puts the Extensions element in Document.xml's schema order: it is the
 * last of Document's children. */
static void ofd_name_extension_list(fz_context *ctx, ofd_document *doc, ofd_body *body,
                                    const std::string &rel)
{
    pugi::xml_node root = body->xml->document_element();
    pugi::xml_node el = ofd_child(root, "Extensions");
    ofd_guard(ctx, [&] { ofd_touch_body(ctx, doc, body); });
    if (!el)
        el = ofd_add_element(root, "Extensions", pugi::xml_node());
    if (!el)
        throw std::bad_alloc();
    el.text().set(rel.c_str());
}

bool ofd_mark_template(fz_context *ctx, ofd_document *doc, ofd_body *body, ofd_error *err)
{
    try {
        std::string list = ofd_extension_list(body);
        bool present = false;
        if (!list.empty())
            ofd_guard(ctx, [&] { present = ofd_has_entry(ctx, doc->pkg, list); });
        pugi::xml_document *xml = nullptr;
        std::string prefix = ofd_prefix_of(body->xml->document_element());
        if (present) {
            ofd_guard(ctx, [&] { xml = ofd_edit_xml(ctx, doc, list); });
            if (ofd_list_has_mark(xml->document_element()))
                return true;
            prefix = ofd_prefix_of(xml->document_element());
        } else {
            std::string rel = "Extensions.xml";
            for (int k = 1; ofd_path_in_use(doc->pkg, ofd_path_in(body->dir, rel)); k++)
                rel = "Extensions_" + std::to_string(k) + ".xml";
            list = ofd_path_in(body->dir, rel);
            xml = new pugi::xml_document;
            pugi::xml_node root = xml->append_child((prefix + "Extensions").c_str());
            root.append_attribute(prefix.empty() ? "xmlns" : ("xmlns:" + prefix.substr(0, prefix.size() - 1)).c_str()) =
                ofd_namespace_of(body->xml->document_element()).c_str();
            ofd_guard(ctx, [&] { ofd_put_xml(ctx, doc, list, xml); });
            ofd_name_extension_list(ctx, doc, body, rel);
        }
        /* The store beside the list, under a name nothing uses. */
        std::string dir = ofd_dirname(list);
        std::string store = OFD_FORM_STORE;
        for (int k = 1; ofd_path_in_use(doc->pkg, ofd_path_in(dir, store)); k++)
            store = "Forms_" + std::to_string(k) + "/Forms.xml";
        ofd_add_template_extension(xml->document_element(), prefix, store);
        pugi::xml_document *forms = ofd_new_form_store();
        ofd_guard(ctx, [&] { ofd_put_xml(ctx, doc, ofd_path_in(dir, store), forms); });
        return true;
    } catch (const ofd_error &e) {
        *err = e;
    } catch (...) {
        err->code = FZ_ERROR_MEMORY;
        strcpy(err->message, "out of memory marking a template");
    }
    return false;
}

std::string ofd_form_store_path(fz_context *ctx, ofd_document *doc, ofd_body *body)
{
    std::string list = ofd_extension_list(body);
    if (list.empty())
        return list;
    pugi::xml_document *xml = ofd_lookup_changed_xml(doc->pkg, list);
    std::unique_ptr<pugi::xml_document> loaded;
    if (!xml) {
        bool present = false;
        ofd_guard(ctx, [&] { present = ofd_has_entry(ctx, doc->pkg, list); });
        if (!present)
            return std::string();
        ofd_guard(ctx, [&] { loaded.reset(ofd_load_xml(ctx, doc->pkg, list)); });
        xml = loaded.get();
    }
    pugi::xml_node root = xml->document_element();
    for (pugi::xml_node e = ofd_child(root, "Extension"); e; e = ofd_next(e, "Extension")) {
        if (!ofd_is_template_extension(e))
            continue;
        std::string rel = ofd_child_text(e, "ExtendData");
        size_t b = rel.find_first_not_of(" \t\r\n"), en = rel.find_last_not_of(" \t\r\n");
        rel = b == std::string::npos ? std::string() : rel.substr(b, en - b + 1);
        return rel.empty() ? rel : ofd_resolve(ofd_dirname(list), rel.c_str());
    }
    return std::string();
}

/* ---- the test ------------------------------------------------------------------ */

/* Whether the package's first document is marked.  Throws an ofd_error
 * when a file cannot be read. */
static bool ofd_package_has_mark(fz_context *ctx, ofd_package *pkg)
{
    auto load = [&](const std::string &path) {
        pugi::xml_document *xml = nullptr;
        bool present = false;
        ofd_guard(ctx, [&] { present = ofd_has_entry(ctx, pkg, path); });
        if (present)
            ofd_guard(ctx, [&] { xml = ofd_load_xml(ctx, pkg, path); });
        return std::unique_ptr<pugi::xml_document>(xml);
    };
    std::unique_ptr<pugi::xml_document> ofd = load("OFD.xml");
    if (!ofd)
        return false;
    std::string root = ofd_child_text(ofd_child(ofd->document_element(), "DocBody"), "DocRoot");
    std::string path = root.empty() ? root : ofd_resolve("", root.c_str());
    std::unique_ptr<pugi::xml_document> document = path.empty() ? nullptr : load(path);
    if (!document)
        return false;
    std::string rel = ofd_child_text(document->document_element(), "Extensions");
    std::string at = rel.empty() ? rel : ofd_resolve(ofd_dirname(path), rel.c_str());
    std::unique_ptr<pugi::xml_document> list = at.empty() ? nullptr : load(at);
    return list && ofd_list_has_mark(list->document_element());
}

bool engine_file_has_template_mark(const char *path)
{
    fz_context *ctx = engine_clone_context(nullptr);
    if (!ctx)
        return false;
    fz_stream *stm = nullptr;
    ofd_package *pkg = nullptr;
    fz_var(stm);
    fz_var(pkg);
    fz_try(ctx)
    {
        stm = ofd_open_file_stream(ctx, path);
        pkg = ofd_open_package(ctx, stm);
    }
    fz_always(ctx) fz_drop_stream(ctx, stm);
    fz_catch(ctx) pkg = nullptr;
    bool marked = false;
    if (pkg) {
        try {
            marked = ofd_package_has_mark(ctx, pkg);
        } catch (...) {
            marked = false; /* a file that cannot be read is no template */
        }
        ofd_drop_package(ctx, pkg);
    }
    fz_drop_context(ctx);
    return marked;
}
