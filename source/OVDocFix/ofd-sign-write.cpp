/*
 * ofd-sign-write.cpp: writing a new signature into an OFD package, and
 * taking one out again.
 *
 * A seal covers files of the package by their digests (the References of
 * its Signature.xml) and signs the digest of its own Signature.xml.  A new
 * signature therefore goes in beside the earlier ones without changing a
 * byte they cover: its files are new (Doc_N/Signs/Sign_K/Signature.xml,
 * SignedValue.dat and Seal.esl, the seal data), and the one file it
 * changes is the signature list Signatures.xml.  No signature may list a
 * signature list for that reason; writers that do (ofdrw__draw_param_ref.ofd)
 * break their seal with the next one, which ofd_files_sealing_changes lets
 * the caller tell the user beforehand.  OFD.xml changes only when it names
 * no list yet, and the new signature then covers OFD.xml as it will be
 * saved.
 *
 * The new signature covers every file the next save writes, as that save
 * writes it: changed XML files are serialised to be digested and from then
 * on are saved as those bytes, and Signature.xml is written once, as the
 * bytes that were signed.
 *
 * IDs: the list's numbering goes on from its MaxSignId and its Signature
 * IDs ("s008" gives "s009", "2" gives "3"); the signature and then its
 * StampAnnots take the next numbers, and MaxSignId becomes the last one.
 * Deleting a signature leaves MaxSignId as it is, so that no ID is handed
 * out twice.
 */
#include "ofd-imp.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

/* A list holds at most as many signatures as the reader reads. */
#define OFD_MAX_LISTED_SIGNATURES 1000

namespace {

/* Runs a body, turning what it throws into the error. */
template <typename F> bool ofd_sign_run(ofd_error *err, F &&body)
{
    try {
        body();
        return true;
    } catch (const ofd_error &e) {
        *err = e;
    } catch (...) {
        err->code = FZ_ERROR_MEMORY;
        snprintf(err->message, sizeof err->message, "out of memory");
    }
    return false;
}

ofd_error ofd_sign_error(const char *message)
{
    ofd_error e;
    e.code = FZ_ERROR_GENERIC;
    snprintf(e.message, sizeof e.message, "%s", message);
    return e;
}

std::string ofd_lower(std::string s)
{
    for (char &ch : s)
        if (ch >= 'A' && ch <= 'Z')
            ch = (char)(ch - 'A' + 'a');
    return s;
}

/* Package paths compare as the package finds them: without regard to
 * case when nothing matches exactly. */
bool ofd_same_path(const std::string &a, const std::string &b)
{
    return a == b || ofd_lower(a) == ofd_lower(b);
}

bool ofd_path_listed(const std::vector<std::string> &paths, const std::string &path)
{
    for (const std::string &p : paths)
        if (ofd_same_path(p, path))
            return true;
    return false;
}

/* A numbered ID: the text before its last digits, how many digits there
 * are and their value. */
struct ofd_id_counter {
    std::string prefix;
    size_t width = 0;
    uint64_t value = 0;
    bool found = false;
};

void ofd_count_id(const char *text, ofd_id_counter *c)
{
    std::string id = text;
    size_t end = id.find_last_not_of(" \t\r\n") + 1;
    if (end == 0)
        return;
    size_t at = end;
    while (at > 0 && isdigit((unsigned char)id[at - 1]))
        at--;
    if (at == end || end - at > 18)
        return;
    uint64_t v = strtoull(id.c_str() + at, nullptr, 10);
    if (c->found && v <= c->value)
        return;
    c->found = true;
    c->value = v;
    c->prefix = id.substr(0, at);
    c->width = end - at;
}

std::string ofd_format_id(const ofd_id_counter &c, uint64_t v)
{
    std::string digits = std::to_string(v);
    if (digits.size() < c.width)
        digits.insert(0, c.width - digits.size(), '0');
    return c.prefix + digits;
}

/* The XML's text, with the declaration the DOM holds. */
std::string ofd_xml_text(const pugi::xml_document &xml)
{
    struct string_writer : pugi::xml_writer {
        std::string out;
        void write(const void *data, size_t size) override
        {
            out.append(static_cast<const char *>(data), size);
        }
    } w;
    xml.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return w.out;
}

void ofd_add_declaration(pugi::xml_document &xml)
{
    pugi::xml_node decl = xml.prepend_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
}

/* The DocBody element of a body in an OFD.xml DOM. */
pugi::xml_node ofd_doc_body_element(pugi::xml_node root, ofd_document *doc, ofd_body *body)
{
    size_t index = 0;
    while (index < doc->bodies->size() && (*doc->bodies)[index] != body)
        index++;
    pugi::xml_node b = ofd_child(root, "DocBody");
    for (size_t i = 0; b && i < index; i++)
        b = ofd_next(b, "DocBody");
    return b;
}

std::string ofd_signs_folder(const ofd_body *body)
{
    return body->dir.empty() ? std::string("Signs") : body->dir + "/Signs";
}

/* The numbering and the IDs of an existing list. */
void ofd_read_list_ids(fz_context *ctx, ofd_document *doc, const std::string &path,
                       ofd_id_counter *counter, std::vector<std::string> *ids)
{
    pugi::xml_document *raw = nullptr;
    ofd_guard(ctx, [&] { raw = ofd_load_xml(ctx, doc->pkg, path); });
    std::unique_ptr<pugi::xml_document> xml(raw);
    pugi::xml_node root = xml->document_element();
    for (pugi::xml_node m = ofd_child(root, "MaxSignId"); m; m = ofd_next(m, "MaxSignId"))
        ofd_count_id(m.text().get(), counter);
    for (pugi::xml_node e = ofd_child(root, "Signature"); e; e = ofd_next(e, "Signature")) {
        ofd_count_id(ofd_attr(e, "ID").value(), counter);
        ids->push_back(ofd_attr(e, "ID").value());
    }
}

/* The next ID of the counter that no entry of the list has. */
std::string ofd_take_id(ofd_id_counter *c, const std::vector<std::string> &ids)
{
    for (;;) {
        if (c->value >= 999999999999999999ull)
            throw ofd_sign_error("签名编号已用尽");
        std::string id = ofd_format_id(*c, ++c->value);
        bool used = false;
        for (const std::string &other : ids)
            used = used || other == id;
        if (!used)
            return id;
    }
}

/* OFD.xml as it is to be saved when it names the new list. */
std::string ofd_ofd_xml_naming_list(fz_context *ctx, ofd_document *doc, ofd_body *body,
                                    const std::string &list)
{
    pugi::xml_document *raw = nullptr;
    ofd_guard(ctx, [&] { raw = ofd_load_xml_to_write(ctx, doc->pkg, "OFD.xml"); });
    std::unique_ptr<pugi::xml_document> xml(raw);
    pugi::xml_node b = ofd_doc_body_element(xml->document_element(), doc, body);
    pugi::xml_node e = b ? ofd_add_element(b, "Signatures", pugi::xml_node()) : pugi::xml_node();
    if (!e || !e.text().set(("/" + list).c_str()))
        throw ofd_sign_error("OFD.xml 无法写入签名列表");
    return ofd_xml_text(*xml);
}

/* The list with the new entry, as a new DOM. */
pugi::xml_document *ofd_list_with_entry(fz_context *ctx, ofd_document *doc,
                                        const ofd_sign_plan &plan)
{
    pugi::xml_document *raw = nullptr;
    if (plan.list_exists) {
        ofd_guard(ctx, [&] { raw = ofd_load_xml_to_write(ctx, doc->pkg, plan.list_path); });
    } else {
        raw = new pugi::xml_document;
        pugi::xml_node root = raw->append_child("ofd:Signatures");
        root.append_attribute("xmlns:ofd") = OFD_DEFAULT_NAMESPACE;
    }
    std::unique_ptr<pugi::xml_document> xml(raw);
    pugi::xml_node root = xml->document_element();
    bool has_max = false;
    for (pugi::xml_node m = ofd_child(root, "MaxSignId"); m; m = ofd_next(m, "MaxSignId")) {
        m.text().set(plan.max_id.c_str());
        has_max = true;
    }
    if (!has_max) {
        pugi::xml_node first = ofd_child(root, "Signature");
        ofd_add_element(root, "MaxSignId", first).text().set(plan.max_id.c_str());
    }
    pugi::xml_node e = ofd_add_element(root, "Signature", pugi::xml_node());
    e.append_attribute("ID") = plan.sign_id.c_str();
    e.append_attribute("Type") = "Seal";
    e.append_attribute("BaseLoc") = ("/" + plan.folder + "/Signature.xml").c_str();
    if (!ofd_attr(e, "BaseLoc"))
        throw ofd_sign_error("签名列表无法写入");
    return xml.release();
}

/* Adds a new file of the signature; its path goes to `added` first, so
 * that a failure takes it out again. */
void ofd_add_sign_file(fz_context *ctx, ofd_document *doc, const std::string &path,
                       const std::string &bytes, std::vector<std::string> *added)
{
    fz_buffer *buf = nullptr;
    ofd_guard(ctx, [&] {
        buf = fz_new_buffer_from_copied_data(ctx, (const unsigned char *)bytes.data(), bytes.size());
    });
    try {
        added->push_back(path);
        ofd_guard(ctx, [&] { ofd_put_data(ctx, doc, path, buf); });
    } catch (...) {
        fz_drop_buffer(ctx, buf);
        throw;
    }
    fz_drop_buffer(ctx, buf);
}

/* A file parsed, or null when it cannot be read. */
pugi::xml_document *ofd_load_xml_or_null(fz_context *ctx, ofd_package *pkg, const std::string &path)
{
    pugi::xml_document *xml = nullptr;
    fz_var(xml);
    fz_try(ctx) xml = ofd_load_xml(ctx, pkg, path);
    fz_catch(ctx) xml = nullptr;
    return xml;
}

/* The References of a signature, resolved to package paths. */
std::vector<std::string> ofd_signature_references(fz_context *ctx, ofd_document *doc,
                                                  const ofd_signature *s)
{
    std::vector<std::string> out;
    pugi::xml_document *xml = ofd_load_xml_or_null(ctx, doc->pkg, s->xml_path);
    if (!xml)
        return out;
    std::unique_ptr<pugi::xml_document> owned(xml);
    std::string dir = ofd_dirname(s->xml_path);
    pugi::xml_node refs = ofd_child(ofd_child(xml->document_element(), "SignedInfo"), "References");
    for (pugi::xml_node r = ofd_child(refs, "Reference"); r; r = ofd_next(r, "Reference")) {
        std::string path = ofd_resolve(dir, ofd_attr(r, "FileRef").value());
        if (!path.empty())
            out.push_back(path);
    }
    return out;
}

} // namespace

/* ---- sealing ------------------------------------------------------------- */

bool ofd_plan_signature(fz_context *ctx, ofd_document *doc, size_t stamps, ofd_sign_plan *plan,
                        ofd_error *err)
{
    return ofd_sign_run(err, [&] {
        ofd_body *body = ofd_active_body(doc);
        ofd_signatures *signs = nullptr;
        ofd_guard(ctx, [&] { signs = ofd_load_signatures(ctx, doc, body); });
        if (signs->list.size() >= OFD_MAX_LISTED_SIGNATURES)
            throw ofd_sign_error("文档中的签名过多，不能再签章");
        plan->body = body;
        std::string named = ofd_signature_list_path(doc, body);
        std::string folder = ofd_signs_folder(body);
        plan->name_list = named.empty();
        plan->list_path = named.empty() ? folder + "/Signatures.xml" : named;
        plan->list_exists = ofd_has_entry(ctx, doc->pkg, plan->list_path) &&
                            !ofd_entry_omitted(doc->pkg, plan->list_path);

        ofd_id_counter counter;
        std::vector<std::string> ids;
        if (plan->list_exists)
            ofd_read_list_ids(ctx, doc, plan->list_path, &counter, &ids);
        counter.found = true;
        plan->sign_id = ofd_take_id(&counter, ids);
        plan->stamp_ids.clear();
        for (size_t i = 0; i < stamps; i++)
            plan->stamp_ids.push_back(ofd_take_id(&counter, ids));
        plan->max_id = ofd_format_id(counter, counter.value);

        std::string rel = ofd_unused_path(doc->pkg, std::set<std::string>(), folder, "Sign_", 0,
                                          "/Signature.xml");
        plan->folder = ofd_dirname(ofd_path_in(folder, rel));
        if (plan->name_list)
            plan->ofd_xml = ofd_ofd_xml_naming_list(ctx, doc, body, plan->list_path);
    });
}

bool ofd_visit_signed_files(fz_context *ctx, ofd_document *doc, const ofd_sign_plan &plan,
                            ofd_signed_file_visit visit, void *state, ofd_error *err)
{
    return ofd_sign_run(err, [&] {
        ofd_package *pkg = doc->pkg;
        std::vector<std::string> paths, lists;
        ofd_saved_entries(pkg, &paths);
        if (paths.empty())
            throw ofd_sign_error("文档的文件无法列出");
        for (ofd_body *b : *doc->bodies) {
            std::string list = ofd_signature_list_path(doc, b);
            if (!list.empty())
                lists.push_back(list);
        }
        lists.push_back(plan.list_path);
        const char *ofd_xml = ofd_stored_name(pkg, "OFD.xml");
        for (const std::string &path : paths) {
            if (ofd_path_listed(lists, path))
                continue;
            const char *stored = ofd_stored_name(pkg, path);
            ofd_error e = {0, ""};
            if (plan.name_list && ofd_xml && stored && !strcmp(stored, ofd_xml)) {
                if (!visit(state, path, (const unsigned char *)plan.ofd_xml.data(), plan.ofd_xml.size(),
                           &e))
                    throw e;
                continue;
            }
            fz_buffer *buf = nullptr;
            ofd_guard(ctx, [&] { buf = ofd_read_content_entry(ctx, pkg, path); });
            bool ok = visit(state, path, buf->data, buf->len, &e);
            fz_drop_buffer(ctx, buf);
            if (!ok)
                throw e;
        }
    });
}

std::string ofd_signature_file(const ofd_sign_plan &plan, const ofd_new_signature &sig,
                               const std::vector<std::pair<std::string, std::string>> &checks)
{
    pugi::xml_document xml;
    ofd_add_declaration(xml);
    pugi::xml_node root = xml.append_child("ofd:Signature");
    root.append_attribute("xmlns:ofd") = OFD_DEFAULT_NAMESPACE;
    pugi::xml_node info = root.append_child("ofd:SignedInfo");
    pugi::xml_node provider = info.append_child("ofd:Provider");
    provider.append_attribute("ProviderName") = sig.provider.c_str();
    if (!sig.version.empty())
        provider.append_attribute("Version") = sig.version.c_str();
    if (!sig.company.empty())
        provider.append_attribute("Company") = sig.company.c_str();
    info.append_child("ofd:SignatureMethod").text().set(sig.sign_method.c_str());
    info.append_child("ofd:SignatureDateTime").text().set(sig.date.c_str());
    pugi::xml_node refs = info.append_child("ofd:References");
    refs.append_attribute("CheckMethod") = sig.digest_method.c_str();
    for (const auto &c : checks) {
        pugi::xml_node r = refs.append_child("ofd:Reference");
        r.append_attribute("FileRef") = ("/" + c.first).c_str();
        r.append_child("ofd:CheckValue").text().set(c.second.c_str());
    }
    for (size_t i = 0; i < sig.stamps.size() && i < plan.stamp_ids.size(); i++) {
        const ofd_new_stamp &st = sig.stamps[i];
        pugi::xml_node a = info.append_child("ofd:StampAnnot");
        a.append_attribute("ID") = plan.stamp_ids[i].c_str();
        a.append_attribute("PageRef") = plan.body->pages[(size_t)st.page].id;
        a.append_attribute("Boundary") = ofd_format_box(st.boundary).c_str();
        if (!fz_is_infinite_rect(st.clip))
            a.append_attribute("Clip") = ofd_format_box(st.clip).c_str();
    }
    info.append_child("ofd:Seal").append_child("ofd:BaseLoc").text().set(
        ("/" + plan.folder + "/Seal.esl").c_str());
    root.append_child("ofd:SignedValue").text().set(("/" + plan.folder + "/SignedValue.dat").c_str());
    return ofd_xml_text(xml);
}

bool ofd_commit_signature(fz_context *ctx, ofd_document *doc, const ofd_sign_plan &plan,
                          const ofd_new_signature &sig, const std::string &xml,
                          const std::string &value, ofd_error *err)
{
    std::vector<std::string> added;
    bool ok = ofd_sign_run(err, [&] {
        std::unique_ptr<pugi::xml_document> list(ofd_list_with_entry(ctx, doc, plan));
        /* OFD.xml becomes bytes once it changes here or has been edited
         * before (document information): the reader's own DOM of it then
         * follows those bytes, so that what it reads from OFD.xml (the
         * information, the list's place) is what the seal covers. */
        std::unique_ptr<pugi::xml_document> root;
        if (plan.name_list)
            ofd_guard(ctx, [&] {
                root.reset(ofd_parse_xml(ctx, plan.ofd_xml.data(), plan.ofd_xml.size(), "OFD.xml"));
            });
        else if (ofd_lookup_changed_xml(doc->pkg, "OFD.xml"))
            ofd_guard(ctx, [&] { root.reset(ofd_load_xml(ctx, doc->pkg, "OFD.xml")); });
        /* What was digested is what the next save writes. */
        ofd_guard(ctx, [&] { ofd_fix_xml_changes(ctx, doc); });
        if (root && !plan.name_list) {
            delete doc->ofd_xml;
            doc->ofd_xml = root.release();
        }
        ofd_add_sign_file(ctx, doc, plan.folder + "/Seal.esl", sig.seal, &added);
        ofd_add_sign_file(ctx, doc, plan.folder + "/Signature.xml", xml, &added);
        ofd_add_sign_file(ctx, doc, plan.folder + "/SignedValue.dat", value, &added);
        if (!plan.list_exists)
            added.push_back(plan.list_path);
        pugi::xml_document *owned = list.release();
        ofd_guard(ctx, [&] { ofd_put_xml(ctx, doc, plan.list_path, owned); });
        if (plan.name_list) {
            fz_buffer *buf = nullptr;
            ofd_guard(ctx, [&] {
                buf = fz_new_buffer_from_copied_data(ctx, (const unsigned char *)plan.ofd_xml.data(),
                                                     plan.ofd_xml.size());
            });
            try {
                ofd_guard(ctx, [&] { ofd_put_data(ctx, doc, "OFD.xml", buf); });
            } catch (...) {
                fz_drop_buffer(ctx, buf);
                throw;
            }
            fz_drop_buffer(ctx, buf);
        }
        if (root) {
            delete doc->ofd_xml;
            doc->ofd_xml = root.release();
        }
    });
    if (!ok) {
        for (const std::string &path : added)
            ofd_forget_change(ctx, doc->pkg, path);
        return false;
    }
    return ofd_sign_run(err, [&] {
        ofd_guard(ctx, [&] {
            ofd_append_signature(ctx, doc, plan.body, plan.sign_id, "Seal",
                                 plan.folder + "/Signature.xml");
        });
    });
}

/* ---- what breaks which seal ---------------------------------------------- */

void ofd_files_sealing_changes(fz_context *ctx, ofd_document *doc, std::vector<std::string> *paths)
{
    (void)ctx;
    ofd_body *body = ofd_active_body(doc);
    std::string named = ofd_signature_list_path(doc, body);
    if (!named.empty()) {
        paths->push_back(named);
        return;
    }
    paths->push_back(ofd_signs_folder(body) + "/Signatures.xml");
    paths->push_back("OFD.xml");
}

/* Whether another signature of the body than s names the seal file. */
static bool ofd_seal_shared(const ofd_signature *s)
{
    for (const ofd_signature *o : s->body->signs->list)
        if (o != s && !o->deleted && ofd_same_path(o->seal_path, s->seal_path))
            return true;
    return false;
}

void ofd_files_deletion_changes(fz_context *ctx, ofd_document *doc, const ofd_signature *s,
                                std::vector<std::string> *paths)
{
    (void)ctx;
    std::string list = ofd_signature_list_path(doc, s->body);
    if (!list.empty())
        paths->push_back(list);
    paths->push_back(s->xml_path);
    if (!s->value_path.empty())
        paths->push_back(s->value_path);
    if (!s->seal_path.empty() && !ofd_seal_shared(s))
        paths->push_back(s->seal_path);
}

std::string ofd_signature_covers(fz_context *ctx, ofd_document *doc, const ofd_signature *s,
                                 const std::vector<std::string> &paths)
{
    for (const std::string &ref : ofd_signature_references(ctx, doc, s))
        if (ofd_path_listed(paths, ref))
            return ref;
    return std::string();
}

/* ---- deleting ------------------------------------------------------------ */

/* The list without the signature's entry (found by its Signature.xml,
 * else by its ID), as a new DOM; null when the list cannot be read. */
static pugi::xml_document *ofd_list_without(fz_context *ctx, ofd_document *doc,
                                            const std::string &path, const ofd_signature *s)
{
    pugi::xml_document *raw = nullptr;
    ofd_guard(ctx, [&] { raw = ofd_load_xml_to_write(ctx, doc->pkg, path); });
    std::unique_ptr<pugi::xml_document> xml(raw);
    pugi::xml_node root = xml->document_element();
    std::string dir = ofd_dirname(path);
    pugi::xml_node found;
    for (pugi::xml_node e = ofd_child(root, "Signature"); e && !found; e = ofd_next(e, "Signature")) {
        const char *loc = ofd_attr(e, "BaseLoc").value();
        if (ofd_same_path(ofd_resolve(dir, loc), s->xml_path) ||
            ofd_same_path(ofd_resolve("", loc), s->xml_path))
            found = e;
    }
    for (pugi::xml_node e = ofd_child(root, "Signature"); e && !found; e = ofd_next(e, "Signature"))
        if (s->id == ofd_attr(e, "ID").value())
            found = e;
    if (found)
        root.remove_child(found);
    return xml.release();
}

bool ofd_remove_signature(fz_context *ctx, ofd_document *doc, ofd_signature *s, ofd_error *err)
{
    return ofd_sign_run(err, [&] {
        ofd_package *pkg = doc->pkg;
        std::string list_path = ofd_signature_list_path(doc, s->body);
        std::vector<std::string> files = {s->xml_path};
        if (!s->value_path.empty())
            files.push_back(s->value_path);
        if (!s->seal_path.empty() && !ofd_seal_shared(s))
            files.push_back(s->seal_path);
        if (!list_path.empty() && ofd_has_entry(ctx, pkg, list_path)) {
            pugi::xml_document *list = ofd_list_without(ctx, doc, list_path, s);
            ofd_guard(ctx, [&] { ofd_put_xml(ctx, doc, list_path, list); });
        }
        for (const std::string &path : files) {
            if (!ofd_has_entry(ctx, pkg, path))
                continue;
            if (ofd_stored_name(pkg, path))
                ofd_guard(ctx, [&] { ofd_omit_entry(ctx, doc, path); });
            else
                ofd_forget_change(ctx, pkg, path);
        }
        s->deleted = true;
    });
}
