/*
 * ofd-out.cpp: new OFD packages made from PDF documents and pictures, and
 * copies of OFD documents, every one marked as a template.
 *
 * A PDF page is run through MuPDF into the OFD device (ofd-out-device.cpp)
 * in millimetres, with y down as in OFD, and becomes one page of the same
 * size: its text as TextObjects, its paths as PathObjects, its pictures
 * as ImageObjects.  A picture becomes one page of its size at its
 * resolution (96 dpi when it states none), its file embedded unchanged.
 * An OFD document is copied through the writer of saved documents, with
 * the mark added to its first document.
 */
#include "ofd-out.h"
#include "zel-convert.h"
#include "zel-drawing-clock.h"
#include "zel-pdf-pictures.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <new>

#define OFD_OUT_NAMESPACE "http://www.ofdspec.org/2016"
// A point is 1/72 inch and an inch 25.4 mm, so a page 612 points wide comes out 215.9 mm wide.
#define OFD_MM_PER_PT (25.4f / 72.0f)

/* ---- writing --------------------------------------------------------------- */

pugi::xml_node ofd_out_element(pugi::xml_node parent, const char *local)
{
    // The prefix is pasted onto the name as plain text; it resolves because ofd_out_root declares
    // the namespace on the root of each document built here.
    return parent.append_child((std::string(OFD_OUT_PREFIX) + local).c_str());
}

// Prints with a fixed number of decimals, then cuts back from the end: 12.5 goes "12.500" to
// "12.5", and 3 goes "3.000" to "3." to "3".
std::string ofd_out_number(double v, int decimals)
{
    // NaN and infinity would print as words, which no reader of the XML could take as a number, so
    // they become 0.
    if (!isfinite(v))
        v = 0;
    char text[48];
    snprintf(text, sizeof text, "%.*f", decimals, v);
    char *end = text + strlen(text);
    // Zeros are cut just behind a decimal point. With decimals = 0 there is none, and cutting
    // would turn "100" into "1".
    if (strchr(text, '.')) {
        while (end > text && end[-1] == '0')
            *--end = 0;
        if (end > text && end[-1] == '.')
            *--end = 0;
    }
    // A tiny negative value rounds to "-0.000" and is cut to "-0"; it is written as a plain zero.
    return strcmp(text, "-0") == 0 ? "0" : text;
}

// Turns corners into origin and size: the rectangle (10, 20)-(110, 70) gives "10 20 100 50".
std::string ofd_out_box(fz_rect r)
{
    return ofd_out_number(r.x0) + " " + ofd_out_number(r.y0) + " " + ofd_out_number(r.x1 - r.x0) +
           " " + ofd_out_number(r.y1 - r.y0);
}

static pugi::xml_node ofd_out_root(pugi::xml_document &doc, const char *local)
{
    // The declaration is a node of the DOM, so it is still written by ofd_out_write_xml, whose
    // no_declaration flag merely stops pugixml from adding a default one.
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = ofd_out_element(doc, local);
    root.append_attribute("xmlns:ofd") = OFD_OUT_NAMESPACE;
    return root;
}

void ofd_out_write_file(fz_context *ctx, ofd_out *out, const std::string &path, const void *data,
                        size_t len)
{
    // A false return becomes an exception here, so callers need no checks of their own.
    // ofd_out_run replaces this general message with the ZIP layer's own when that has recorded a
    // failure.
    if (!ofd_zip_add(&out->zip, nullptr, path, static_cast<const unsigned char *>(data), len))
        throw ofd_error{FZ_ERROR_GENERIC, "cannot write the OFD file"};
}

void ofd_out_write_xml(fz_context *ctx, ofd_out *out, const std::string &path,
                       const pugi::xml_document &xml)
{
    // Collects the serialised text in memory, because ofd_out_write_file takes an entry as one
    // block with its length.
    struct string_writer : pugi::xml_writer {
        std::string text;
        void write(const void *data, size_t size) override
        {
            text.append(static_cast<const char *>(data), size);
        }
    } w;
    // Raw format adds no indentation or line breaks between elements. The encoding must stay the
    // one named in the declaration ofd_out_root makes.
    xml.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    ofd_out_write_file(ctx, out, path, w.text.data(), w.text.size());
}

// Builds the skeletons of the three DOMs that stay open until ofd_out_finish. Running out of
// memory in the allocation comes out as an exception, which both callers catch.
ofd_out *ofd_out_new(fz_context *ctx, int fd)
{
    ofd_out *out = new ofd_out;
    out->ctx = ctx;
    ofd_zip_out_init(&out->zip, fd);
    pugi::xml_node doc = ofd_out_root(out->document, "Document");
    pugi::xml_node common = ofd_out_element(doc, "CommonData");
    // Left empty for now: the highest ID is known once everything has taken its own, and
    // ofd_out_finish fills it in.
    ofd_out_element(common, "MaxUnitID");
    ofd_out_element(common, "PublicRes").text().set("PublicRes.xml");
    ofd_out_element(common, "DocumentRes").text().set("DocumentRes.xml");
    // pages, fonts and media are handles into DOMs that out owns. Entries are appended through
    // them as pages, fonts and pictures arrive, so they are good for as long as out lives.
    out->pages = ofd_out_element(doc, "Pages");
    pugi::xml_node pub = ofd_out_root(out->public_res, "Res");
    // File names in the resource lists are relative to this folder, which is why
    // ofd_out_picture_file stores under Doc_0/Res/ but lists the bare name.
    pub.append_attribute("BaseLoc") = "Res";
    out->fonts = ofd_out_element(pub, "Fonts");
    pugi::xml_node res = ofd_out_root(out->document_res, "Res");
    res.append_attribute("BaseLoc") = "Res";
    out->media = ofd_out_element(res, "MultiMedias");
    return out;
}

// Frees memory and references but does not end the ZIP; that is done by ofd_out_finish. A null
// package is accepted, so callers can drop without knowing how far they got.
void ofd_out_drop(fz_context *ctx, ofd_out *out)
{
    if (!out)
        return;
    ofd_out_drop_fonts(ctx, out);
    // Gives back the reference that ofd_out_image took for each key of the map.
    for (auto &kv : out->images)
        fz_drop_image(ctx, kv.first);
    delete out;
}

/* ---- pages ------------------------------------------------------------------ */

pugi::xml_node ofd_out_begin_page(ofd_out *out, pugi::xml_document *page, fz_rect area)
{
    pugi::xml_node root = ofd_out_root(*page, "Page");
    ofd_out_element(ofd_out_element(root, "Area"), "PhysicalBox").text().set(ofd_out_box(area).c_str());
    pugi::xml_node layer = ofd_out_element(ofd_out_element(root, "Content"), "Layer");
    // Layers, objects, pages and pictures all draw from this one counter, so an ID is not used
    // twice within the package.
    layer.append_attribute("ID") = out->next_id++;
    layer.append_attribute("Type") = "Body";
    // page_count is raised by ofd_out_end_page, so it is still 0 while the first page is being
    // built. A second begin before that end would insert the element twice.
    if (out->page_count == 0) {
        /* The first page's size is the document's. */
        pugi::xml_node common = out->document.document_element().child(OFD_OUT_PREFIX "CommonData");
        // Placed right behind MaxUnitID rather than appended, which keeps it ahead of PublicRes
        // and DocumentRes, already there since ofd_out_new.
        pugi::xml_node pa = common.insert_child_after(OFD_OUT_PREFIX "PageArea",
                                                      common.child(OFD_OUT_PREFIX "MaxUnitID"));
        ofd_out_element(pa, "PhysicalBox").text().set(ofd_out_box(area).c_str());
    }
    return layer;
}

void ofd_out_end_page(fz_context *ctx, ofd_out *out, pugi::xml_document *page)
{
    // Pages are numbered from 0 in the order they are ended, so the first goes to
    // Pages/Page_0/Content.xml.
    int n = out->page_count++;
    std::string rel = "Pages/Page_" + std::to_string(n) + "/Content.xml";
    pugi::xml_node el = ofd_out_element(out->pages, "Page");
    el.append_attribute("ID") = out->next_id++;
    el.append_attribute("BaseLoc") = rel.c_str();
    // BaseLoc is relative to Document.xml, which lies in Doc_0, while the ZIP needs the full path;
    // hence the folder is added here and not in rel.
    ofd_out_write_xml(ctx, out, "Doc_0/" + rel, *page);
}

/* ---- pictures -------------------------------------------------------------- */

uint32_t ofd_out_picture_file(fz_context *ctx, ofd_out *out, fz_buffer *bytes, const char *format,
                              const char *suffix)
{
    // The ID also makes the file name unique: the picture with ID 7 in PNG form is Image_7.png.
    uint32_t id = out->next_id++;
    std::string name = "Image_" + std::to_string(id) + "." + suffix;
    // The file goes out before its entry is added, so a failed write leaves no MultiMedia element
    // pointing at nothing.
    ofd_out_write_file(ctx, out, "Doc_0/Res/" + name, bytes->data, bytes->len);
    pugi::xml_node m = ofd_out_element(out->media, "MultiMedia");
    m.append_attribute("ID") = id;
    m.append_attribute("Type") = "Image";
    m.append_attribute("Format") = format;
    ofd_out_element(m, "MediaFile").text().set(name.c_str());
    return id;
}

/* Whether an image can be written as its JPEG file: no transparency and
 * no decoding of its own that a JPEG file cannot say. */
static bool ofd_out_plain_jpeg(fz_context *ctx, fz_image *image)
{
    // This is null when MuPDF does not hold the image in compressed form; such an image has no
    // JPEG bytes to copy.
    fz_compressed_buffer *cb = fz_compressed_image_buffer(ctx, image);
    if (!cb || cb->params.type != FZ_IMAGE_JPEG || image->mask || image->imagemask || image->use_colorkey)
        return false;
    // A decode array remaps the sample values. The JPEG bytes alone would lose it and show other
    // colours, whereas the PNG is made from decoded pixels.
    if (image->use_decode)
        return false;
    // One component (grey) or three (such as RGB) pass. A CMYK JPEG has four and takes the PNG
    // way, where it is converted to RGB; an image without a colour space counts as 0 and does too.
    int n = image->colorspace ? fz_colorspace_n(ctx, image->colorspace) : 0;
    return n == 1 || n == 3;
}

/* The picture as PNG: its pixels, with the transparency of its mask. */
static fz_buffer *ofd_out_png_of(fz_context *ctx, fz_image *image)
{
    fz_pixmap *pix = nullptr, *rgb = nullptr, *mask = nullptr;
    fz_buffer *png = nullptr;
    // MuPDF leaves fz_try by a long jump; without fz_var the cleanup below could see stale values
    // of these pointers.
    fz_var(pix);
    fz_var(rgb);
    fz_var(mask);
    fz_try(ctx)
    {
        pix = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
        fz_colorspace *cs = pix->colorspace;
        // Pixmaps with one component or already in device RGB are used as they are; others, CMYK
        // for one, are converted because PNG stores grey or RGB.
        if (cs && fz_colorspace_n(ctx, cs) != 1 && cs != fz_device_rgb(ctx))
            rgb = fz_convert_pixmap(ctx, pix, fz_device_rgb(ctx), nullptr, nullptr,
                                    fz_default_color_params, 1);
        // use is a borrowed alias of rgb or pix and is not dropped itself.
        fz_pixmap *use = rgb ? rgb : pix;
        if (image->mask && !use->alpha) {
            mask = fz_get_pixmap_from_image(ctx, image->mask, nullptr, nullptr, nullptr, nullptr);
            if (mask->w == use->w && mask->h == use->h && mask->n == 1) {
                fz_pixmap *with = fz_new_pixmap_from_color_and_mask(ctx, use, mask);
                // The earlier conversion is let go once its masked successor exists, and rgb then
                // owns the new pixmap, so the cleanup frees each exactly once. It may be null
                // here, which MuPDF ignores.
                fz_drop_pixmap(ctx, rgb);
                rgb = with;
                use = with;
            }
        }
        png = fz_new_buffer_from_pixmap_as_png(ctx, use, fz_default_color_params);
    }
    fz_always(ctx)
    {
        fz_drop_pixmap(ctx, mask);
        fz_drop_pixmap(ctx, rgb);
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx) fz_rethrow(ctx);
    return png;
}

uint32_t ofd_out_image(fz_context *ctx, ofd_out *out, fz_image *image)
{
    // An image drawn several times or on several pages is written once; later uses get the same
    // ID.
    auto it = out->images.find(image);
    if (it != out->images.end())
        return it->second;
    bool jpeg = false;
    fz_buffer *bytes = nullptr;
    ofd_guard(ctx, [&] {
        jpeg = ofd_out_plain_jpeg(ctx, image);
        // Takes a reference of its own on the JPEG bytes, which belong to the image. Both branches
        // thus hand over a buffer to be dropped below, on success and on failure alike.
        bytes = jpeg ? fz_keep_buffer(ctx, fz_compressed_image_buffer(ctx, image)->buffer)
                     : ofd_out_png_of(ctx, image);
    });
    uint32_t id = 0;
    try {
        id = jpeg ? ofd_out_picture_file(ctx, out, bytes, "JPEG", "jpg")
                  : ofd_out_picture_file(ctx, out, bytes, "PNG", "png");
    } catch (...) {
        fz_drop_buffer(ctx, bytes);
        throw;
    }
    fz_drop_buffer(ctx, bytes);
    // The map is keyed by address, so the image must be kept alive: were it freed, another image
    // could get the same address and be given this picture's ID. The entry is made only after the
    // file is written.
    out->images.emplace(fz_keep_image(ctx, image), id);
    return id;
}

/* ---- finishing ----------------------------------------------------------- */

static std::string ofd_out_today(void)
{
    time_t now = time(nullptr);
    struct tm tm;
    // Stays empty if the local time cannot be worked out; the date is the one in the machine's
    // time zone.
    char text[16] = "";
    if (localtime_r(&now, &tm))
        strftime(text, sizeof text, "%Y-%m-%d", &tm);
    return text;
}

static void ofd_out_write_ofd_xml(fz_context *ctx, ofd_out *out)
{
    pugi::xml_document ofd;
    pugi::xml_node root = ofd_out_root(ofd, "OFD");
    root.append_attribute("Version") = "1.0";
    root.append_attribute("DocType") = "OFD";
    pugi::xml_node body = ofd_out_element(root, "DocBody");
    pugi::xml_node info = ofd_out_element(body, "DocInfo");
    // Sixteen random bytes give each package an identifier of its own, written as 32 lower-case
    // hex digits.
    unsigned char random[16];
    fz_memrnd(ctx, random, sizeof random);
    char id[33];
    // Each round writes two digits and a terminator that the next round overwrites; the last
    // terminator lands in id[32], hence the 33 characters. A byte of 10 is written "0a".
    for (int i = 0; i < 16; i++)
        snprintf(id + 2 * i, 3, "%02x", random[i]);
    ofd_out_element(info, "DocID").text().set(id);
    // A package made from a picture sets no title, nor does a PDF without one; the element is then
    // left out rather than written empty.
    if (!out->title.empty())
        ofd_out_element(info, "Title").text().set(out->title.c_str());
    ofd_out_element(info, "CreationDate").text().set(ofd_out_today().c_str());
    ofd_out_element(info, "Creator").text().set("Mirvex");
    // Counted from the root of the package, where OFD.xml lies, unlike the paths inside
    // Document.xml.
    ofd_out_element(body, "DocRoot").text().set("Doc_0/Document.xml");
    ofd_out_write_xml(ctx, out, "OFD.xml", ofd);
}

// The order matters: each step completes a DOM before that DOM is written, and nothing can be
// changed in an entry already streamed out. To be called once, after the last ofd_out_end_page.
void ofd_out_finish(fz_context *ctx, ofd_out *out)
{
    // Fills the Font elements, so it has to run before PublicRes.xml is written below.
    ofd_out_write_fonts(ctx, out);
    pugi::xml_node doc = out->document.document_element();
    // Changes the root of Document.xml, so it must come before that file is written.
    ofd_out_mark_template(ctx, out, doc);
    ofd_out_write_xml(ctx, out, "Doc_0/PublicRes.xml", out->public_res);
    ofd_out_write_xml(ctx, out, "Doc_0/DocumentRes.xml", out->document_res);
    // next_id is the next free ID, so the highest one used is one less. This has to follow every
    // step that takes an ID; a counter standing at 5 gives 4.
    doc.child(OFD_OUT_PREFIX "CommonData").child(OFD_OUT_PREFIX "MaxUnitID").text().set(out->next_id - 1);
    ofd_out_write_xml(ctx, out, "Doc_0/Document.xml", out->document);
    ofd_out_write_ofd_xml(ctx, out);
    if (!ofd_zip_finish(&out->zip))
        throw ofd_error{FZ_ERROR_GENERIC, "cannot write the OFD file"};
}

/* ---- conversions ------------------------------------------------------------ */

/* Runs a conversion body, turning what it throws into a recorded failure. */
template <typename F> static zel_result ofd_out_run(zel_document_s *d, fz_context *ctx, ofd_out *out,
                                                    F &&body)
{
    // d may be null, as it is for pictures. Exceptions end here, so the callers go on to free the
    // package and return a plain result code.
    zel_result rc = ZEL_OK;
    try {
        body();
        // Catches a failure the ZIP layer has recorded although the body returned normally.
        if (out->zip.failed)
            rc = engine_set_error(d, ZEL_ERROR_SAVE, "%s", out->zip.error.c_str());
    } catch (const ofd_error &e) {
        // The ZIP layer's message says more than the general one thrown by ofd_out_write_file, so
        // it is preferred when there is one.
        rc = engine_set_error(d, e.code == FZ_ERROR_MEMORY ? (zel_result)ZEL_ERROR_MEMORY
                                                           : (zel_result)ZEL_ERROR_SAVE,
                              "%s", out->zip.failed ? out->zip.error.c_str() : e.message);
    } catch (...) {
        // Whatever is not an ofd_error, such as std::bad_alloc, is reported as lack of memory.
        rc = engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
    }
    return rc;
}

/* The page as a template shows it: its contents, annotations and form
 * fields, without the appearance of a signature field.  A template is
 * filled in again and again, and a seal of its source would stand on every
 * filled document over a signature that holds for none.  Throws. */
static void ofd_out_run_pdf_page(fz_context *ctx, fz_page *page, fz_device *dev, fz_matrix ctm,
                                 fz_cookie *cookie)
{
    // Null for a page that is not a PDF page; it has no widgets to sort out and is run whole.
    pdf_page *pdf = pdf_page_from_fz_page(ctx, page);
    if (!pdf) {
        fz_run_page(ctx, page, dev, ctm, cookie);
        return;
    }
    // fz_run_page would draw the widgets too, signatures included. Running the parts one by one,
    // in the same order, leaves room to skip those.
    fz_run_page_contents(ctx, page, dev, ctm, cookie);
    fz_run_page_annots(ctx, page, dev, ctm, cookie);
    for (pdf_annot *w = pdf_first_widget(ctx, pdf); w; w = pdf_next_widget(ctx, w))
        if (pdf_widget_type(ctx, w) != PDF_WIDGET_TYPE_SIGNATURE)
            pdf_run_annot(ctx, w, dev, ctm, cookie);
}

/* One PDF page into the package.  It is read as a conversion to PDF reads
 * it: under a drawing's clock that rasterises nothing, what its forms read
 * again foreseen and the fonts too costly to load left out (forms nested 8
 * deep took 53 s and 2.5 GB, and the designer waited for it); a page cut
 * short is written as far as it went and noted in *incomplete. */
static void ofd_out_pdf_page(fz_context *ctx, ofd_out *out, fz_document *doc, int number,
                             std::vector<engine_incomplete_page> *incomplete)
{
    fz_page *page = nullptr;
    fz_rect bounds;
    ofd_guard(ctx, [&] {
        page = fz_load_page(ctx, doc, number);
        bounds = fz_bound_page(ctx, page);
    });
    pugi::xml_document *dom = new pugi::xml_document;
    try {
        // The page's area starts at 0, 0 whatever the origin of its bounds: 612 by 792 points give
        // 215.9 by 279.4 mm.
        fz_rect area = fz_make_rect(0, 0, (bounds.x1 - bounds.x0) * OFD_MM_PER_PT,
                                    (bounds.y1 - bounds.y0) * OFD_MM_PER_PT);
        pugi::xml_node layer = ofd_out_begin_page(out, dom, area);
        // The translation applies first, in points, then the scaling. The corner (x0, y0) lands on
        // 0, 0, and a point 72 further right on 25.4 mm.
        fz_matrix ctm = fz_concat(fz_translate(-bounds.x0, -bounds.y0), fz_scale(OFD_MM_PER_PT, OFD_MM_PER_PT));
        char cut[160] = "";
        bool glyphs_left_out = false;
        {
            /* Left as a C++ scope, which a failure thrown as ofd_error ends. */
            engine_drawing_scope drawing(0);
            // The owner is set before the stop is looked for. A stop asked for earlier is seen by
            // the check that follows, and a later one can find this drawing by its owner; the
            // other order would leave a gap between them.
            drawing.set_owner(engine_conversion_owner());
            if (engine_conversion_stop_asked()) {
                const pthread_t self = pthread_self();
                engine_abort_drawings_of(engine_conversion_owner(), &self);
            }
            ofd_guard(ctx, [&] {
                engine_pdf_stand_ins *stand_ins = nullptr;
                fz_device *dev = nullptr;
                fz_var(stand_ins);
                fz_var(dev);
                fz_try(ctx)
                {
                    // Must come before the page is run, and is undone below whether the run
                    // succeeds or fails, so that the document is not left altered.
                    stand_ins = engine_pdf_weigh_pictures(ctx, page);
                    dev = ofd_new_out_device(ctx, out, layer, area);
                    ofd_out_run_pdf_page(ctx, page, dev, ctm, drawing.cookie());
                    // Reached only when the run did not throw; after a failure the device is
                    // dropped without being closed.
                    fz_close_device(ctx, dev);
                }
                fz_always(ctx)
                {
                    glyphs_left_out = engine_pdf_left_out_glyphs(stand_ins);
                    fz_drop_device(ctx, dev);
                    engine_pdf_take_back_pictures(ctx, stand_ins);
                }
                fz_catch(ctx) fz_rethrow(ctx);
            });
            // An expired clock is the reason given even if glyphs were left out as well. When
            // neither happened, cut stays empty and the page counts as whole.
            if (drawing.expired())
                engine_drawing_cut_message(cut, sizeof cut);
            else if (glyphs_left_out)
                snprintf(cut, sizeof cut, "parts not drawn: more than %.0f units of drawing work in one call (at a glyph)",
                         ENGINE_CALL_LIMIT);
        }
        // Pages are counted from 0 here but reported from 1. A caller not interested in incomplete
        // pages passes null.
        if (cut[0] && incomplete)
            incomplete->push_back({number + 1, cut});
        // Runs for a page cut short too, so the package keeps the page count and order of the
        // source.
        ofd_out_end_page(ctx, out, dom);
    } catch (...) {
        // The DOM and the page belong to this function, so they are freed before the failure goes
        // on to ofd_out_run.
        delete dom;
        fz_drop_page(ctx, page);
        throw;
    }
    delete dom;
    fz_drop_page(ctx, page);
}

zel_result engine_pdf_to_ofd(zel_document_s *d, int fd, std::vector<engine_incomplete_page> *incomplete,
                             zel_progress_fn progress, void *user)
{
    fz_context *ctx = d->ctx;
    int count = engine_count_pages(d);
    // An error already recorded on the document is passed on, since it says more than "no pages".
    if (count <= 0)
        return d->error.code ? d->error.code : engine_set_error(d, ZEL_ERROR_DAMAGED, "no pages");
    ofd_out *out = nullptr;
    zel_result rc = ZEL_OK;
    try {
        out = ofd_out_new(ctx, fd);
    } catch (...) {
        return engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
    }
    bool stopped = false;
    rc = ofd_out_run(d, ctx, out, [&] {
        // Takes at most 255 bytes of the title.
        char title[256] = "";
        ofd_guard(ctx, [&] { fz_lookup_metadata(ctx, d->doc, FZ_META_INFO_TITLE, title, sizeof title); });
        out->title = title;
        for (int i = 0; i < count && !stopped; i++) {
            ofd_out_pdf_page(ctx, out, d->doc, i, incomplete);
            // progress is told the number of pages done, counted from 1, and a non-zero answer
            // stops the loop. This holds after the last page as well: the result is then a
            // cancellation although each page was written.
            stopped = progress && progress(user, i + 1, count) != 0;
        }
        // A stopped conversion is left without its resource lists, Document.xml and OFD.xml, so
        // what is in fd is not a usable package.
        if (!stopped)
            ofd_out_finish(ctx, out);
    });
    ofd_out_drop(ctx, out);
    // A failure recorded earlier takes precedence over the cancellation.
    if (rc == ZEL_OK && stopped)
        rc = engine_set_error(d, ZEL_ERROR_CANCELLED, "stopped by the caller");
    return rc;
}

/* ---- pictures -------------------------------------------------------------- */

/* The dots per inch a picture file states: JFIF's density, PNG's pHYs or
 * BMP's pixels per metre; 0 when it states none. */
static void ofd_out_stated_resolution(const unsigned char *p, size_t n, float *xres, float *yres)
{
    *xres = *yres = 0;
    // Reads past the end give 0 instead of touching memory outside the file. u16 and u32 are
    // big-endian, as JPEG and PNG store numbers (bytes 1 and 44 give 300); le32 is for BMP, which
    // is little-endian.
    auto u16 = [&](size_t at) { return at + 2 <= n ? (unsigned)(p[at] << 8 | p[at + 1]) : 0u; };
    auto u32 = [&](size_t at) { return at + 4 <= n ? (uint32_t)u16(at) << 16 | u16(at + 2) : 0u; };
    auto le32 = [&](size_t at) {
        return at + 4 <= n ? (uint32_t)p[at] | (uint32_t)p[at + 1] << 8 | (uint32_t)p[at + 2] << 16 |
                                 (uint32_t)p[at + 3] << 24
                           : 0u;
    };
    if (n > 20 && p[0] == 0xff && p[1] == 0xd8) {
        /* The APP0 JFIF segment, if the file starts with it. */
        if (p[2] == 0xff && p[3] == 0xe0 && !memcmp(p + 6, "JFIF", 5) && n > 18) {
            // Unit 1 means dots per inch and 2 dots per centimetre. With 0 the two numbers are
            // just an aspect ratio, so nothing is taken from them.
            int unit = p[13];
            float x = (float)u16(14), y = (float)u16(16);
            if (unit == 1 || unit == 2) {
                // Centimetres to inches: 118 dots per centimetre become 299.72 dpi.
                float k = unit == 2 ? 2.54f : 1.0f;
                *xres = x * k;
                *yres = y * k;
            }
        }
    } else if (n > 33 && !memcmp(p, "\x89PNG\r\n\x1a\n", 8)) {
        // Walks the chunks behind the 8-byte signature. Each has a 4-byte length, a 4-byte type,
        // its data and a 4-byte checksum, so 12 bytes are the least one can take.
        for (size_t at = 8; at + 12 <= n;) {
            uint32_t len = u32(at);
            if (!memcmp(p + at + 4, "pHYs", 4) && len == 9 && at + 17 <= n) {
                // Unit 1 is the metre: 11811 pixels per metre times 0.0254 make about 300 dpi. Any
                // other unit leaves the resolution unstated.
                if (p[at + 16] == 1) {
                    *xres = u32(at + 8) * 0.0254f;
                    *yres = u32(at + 12) * 0.0254f;
                }
                break;
            }
            // pHYs has to stand before the picture data, so the search ends at the first IDAT. A
            // length greater than the whole file is damage, and following it would lead nowhere.
            if (!memcmp(p + at + 4, "IDAT", 4) || len > n)
                break;
            at += 12 + (size_t)len;
        }
    } else if (n > 46 && p[0] == 'B' && p[1] == 'M') {
        *xres = (float)(int32_t)le32(38) * 0.0254f;
        *yres = (float)(int32_t)le32(42) * 0.0254f;
    }
    // Both axes must be in range or neither is used. This also turns away zero and negative
    // values, which a BMP header can hold since its fields are read as signed.
    if (!(*xres > 1 && *yres > 1 && *xres < 100000 && *yres < 100000))
        *xres = *yres = 0;
}

// Goes by the leading bytes and not by the file's name.
static const char *ofd_out_picture_format(const unsigned char *p, size_t n, const char **suffix)
{
    if (n > 3 && p[0] == 0xff && p[1] == 0xd8) {
        *suffix = "jpg";
        return "JPEG";
    }
    if (n > 8 && !memcmp(p, "\x89PNG", 4)) {
        *suffix = "png";
        return "PNG";
    }
    *suffix = "bmp";
    return "BMP";
}

zel_result engine_picture_to_ofd(const char *file, int fd)
{
    // There is no open document to borrow from, so the conversion gets a budget and a context of
    // its own, both released at the end.
    engine_budget *budget = engine_new_budget(engine_document_budget_limit());
    fz_context *ctx = budget ? engine_clone_context(budget) : nullptr;
    if (!ctx) {
        engine_drop_budget(budget);
        return engine_set_error(nullptr, ZEL_ERROR_MEMORY, "cannot start a MuPDF context");
    }
    fz_buffer *bytes = nullptr;
    fz_image *image = nullptr;
    zel_result rc = ZEL_OK;
    fz_var(bytes);
    fz_var(image);
    fz_try(ctx)
    {
        // The raw bytes are held beside the decoded image: the bytes are what gets embedded, the
        // image supplies the width and height in pixels.
        bytes = fz_read_file(ctx, file);
        image = fz_new_image_from_buffer(ctx, bytes);
    }
    fz_catch(ctx) rc = engine_fail_caught(nullptr, ctx, ZEL_ERROR_DAMAGED);
    ofd_out *out = nullptr;
    if (rc == ZEL_OK) {
        try {
            out = ofd_out_new(ctx, fd);
        } catch (...) {
            rc = engine_set_error(nullptr, ZEL_ERROR_MEMORY, nullptr);
        }
    }
    if (rc == ZEL_OK) {
        rc = ofd_out_run(nullptr, ctx, out, [&] {
            float xres, yres;
            ofd_out_stated_resolution(bytes->data, bytes->len, &xres, &yres);
            // The reader sets both values or neither, so testing one is enough.
            if (xres <= 0)
                xres = yres = 96;
            // 1920 by 1080 pixels at 96 dpi give a page of 508 by 285.75 mm.
            fz_rect area = fz_make_rect(0, 0, image->w * 25.4f / xres, image->h * 25.4f / yres);
            const char *suffix = nullptr;
            const char *format = ofd_out_picture_format(bytes->data, bytes->len, &suffix);
            // Comes before the page is built because the ImageObject needs its ID as ResourceID.
            uint32_t media = ofd_out_picture_file(ctx, out, bytes, format, suffix);
            pugi::xml_document page;
            pugi::xml_node layer = ofd_out_begin_page(out, &page, area);
            pugi::xml_node unit = ofd_out_element(layer, "ImageObject");
            unit.append_attribute("ID") = out->next_id++;
            unit.append_attribute("Boundary") = ofd_out_box(area).c_str();
            // An OFD image fills a unit square, which the matrix scales to the page: "508 0 0
            // 285.75 0 0" for the example above.
            unit.append_attribute("CTM") = (ofd_out_number(area.x1) + " 0 0 " + ofd_out_number(area.y1) + " 0 0").c_str();
            unit.append_attribute("ResourceID") = media;
            ofd_out_end_page(ctx, out, &page);
            ofd_out_finish(ctx, out);
        });
    }
    // The package, image and buffer are dropped through ctx, so the context goes after them, and
    // the budget it was made from last.
    ofd_out_drop(ctx, out);
    fz_drop_image(ctx, image);
    fz_drop_buffer(ctx, bytes);
    fz_drop_context(ctx);
    engine_drop_budget(budget);
    return rc;
}

/* ---- OFD documents ------------------------------------------------------------ */

zel_result engine_ofd_to_template(zel_document_s *d, int fd)
{
    ofd_document *doc = ofd_document_from_fz(d->doc);
    if (!doc || doc->bodies->empty())
        return engine_set_error(d, ZEL_ERROR_FORMAT, "not an OFD document");
    // Seals are removed from, and the mark is put on, the first body; others in the package are
    // not touched here.
    ofd_body *body = (*doc->bodies)[0];
    ofd_error e = {0, ""};
    bool ok = true;
    fz_context *ctx = d->ctx;
    ofd_signatures *signs = nullptr;
    fz_try(ctx)
    {
        // The body is loaded first, then its signatures, which are looked up through it.
        ofd_load_body(ctx, doc, body);
        signs = ofd_load_signatures(ctx, doc, body);
    }
    fz_catch(ctx) return engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    /* A template is filled in again and again: a seal of its source would
     * stand on every filled document, and on the preview, with a signature
     * that holds for none of them.  The newest goes first, since a seal
     * may cover the ones before it. */
    for (auto it = signs->list.rbegin(); ok && it != signs->list.rend(); ++it)
        if (!(*it)->deleted)
            ok = ofd_remove_signature(ctx, doc, *it, &e);
    // Removals and mark are made on the open document itself before ofd_write_package writes it to
    // fd. The mark is not attempted once a removal has failed.
    if (ok)
        ok = ofd_mark_template(ctx, doc, body, &e);
    if (!ok)
        return engine_set_error(d, e.code == FZ_ERROR_MEMORY ? (zel_result)ZEL_ERROR_MEMORY
                                                             : (zel_result)ZEL_ERROR_SAVE,
                                "%s", e.message);
    std::string *why = new (std::nothrow) std::string;
    if (!why)
        return engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
    zel_result rc = ZEL_OK;
    // The message is passed through "%s" so that a percent sign in it, from a file name for
    // instance, is not read as a format.
    if (!ofd_write_package(ctx, doc, fd, why))
        rc = engine_set_error(d, ZEL_ERROR_SAVE, "%s", why->c_str());
    delete why;
    return rc;
}
