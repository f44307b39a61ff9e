// MXDocFormManager_Ofd: the template fields' appearance layers.
#include "MXDocFormManager_Ofd.h"

#include "MXDocEngineLocker.h"
#include "MXDocument.h"
#include "zel.h"

#include <QVector>

#define MXDOC_LOG_SOURCE "MXDocFormManager_Ofd"
#include "MXDocLog_p.h"

namespace {

// Packs red into the highest byte and alpha into the lowest: opaque red (255, 0, 0, 255) becomes
// 0xFF0000FF.
uint32_t rgbaOf(const QColor &c)
{
    return (uint32_t(c.red()) << 24) | (uint32_t(c.green()) << 16) | (uint32_t(c.blue()) << 8) | uint32_t(c.alpha());
}

// The four floats are x, y, width and height, not two corners: a box at (10, 20), 30 wide and 5
// high, gives {10, 20, 30, 5}.
void fillBox(float out[4], const QRectF &r)
{
    out[0] = float(r.x());
    out[1] = float(r.y());
    out[2] = float(r.width());
    out[3] = float(r.height());
}

} // namespace

// Expects the caller to hold the engine lock and to have checked that the engine document exists,
// as replaceAppearance() does. A refused unit is logged and reported as false, and the layer stays
// open for the next one.
bool MXDocFormManager_Ofd::writeUnit(int page, uint32_t layer, const MXDocLayerUnit &unit)
{
    zel_document_s *engine = engineDocument();
    int64_t rc = ZEL_ERROR_ARGUMENT;
    if (unit.kind == MXDocLayerUnit::Text) {
        // Named locals, because t holds bare pointers into these buffers; font, text and deltas
        // must outlive both zel_layer_add_text() calls below.
        const QByteArray font = unit.font.toUtf8();
        const QByteArray text = unit.text.toUtf8();
        QVector<float> deltas;
        for (double d : unit.deltas)
            deltas.append(float(d));
        zel_layer_text t{};
        fillBox(t.box, unit.box);
        t.x = float(unit.origin.x());
        t.y = float(unit.origin.y());
        t.font = font.constData();
        t.size = float(unit.size);
        t.weight = unit.bold ? 700 : 400;
        t.italic = unit.italic ? 1 : 0;
        t.rgba = rgbaOf(unit.colour);
        t.text = text.constData();
        t.deltas = deltas.isEmpty() ? nullptr : deltas.constData();
        t.delta_count = deltas.size();
        rc = zel_layer_add_text(engine, page, layer, &t);
        // A document without the embedded font takes an installed one.
        if (rc == ZEL_ERROR_ARGUMENT && unit.font.startsWith(QLatin1Char('@'))) {
            // Only the font changes, so the second attempt repeats the same text, size and deltas.
            // A refused family name without the "@" is not retried.
            t.font = "DejaVu Sans";
            rc = zel_layer_add_text(engine, page, layer, &t);
        }
    } else if (unit.kind == MXDocLayerUnit::Picture) {
        float clip[4];
        fillBox(clip, unit.box);
        // Four floats go in for each rectangle, but the count passed is that of rectangles: two
        // places give eight floats and a count of 2.
        QVector<float> places;
        for (const QRectF &r : unit.places)
            places << float(r.x()) << float(r.y()) << float(r.width()) << float(r.height());
        rc = zel_layer_add_png(engine, page, layer, reinterpret_cast<const unsigned char *>(unit.png.constData()),
                               size_t(unit.png.size()), clip, places.constData(), unit.places.size());
    } else {
        // Path is the default kind, so a unit whose kind was never set is written here.
        zel_layer_path p{};
        fillBox(p.box, unit.box);
        p.data = unit.data.constData();
        p.fill = unit.fill ? 1 : 0;
        p.fill_rgba = rgbaOf(unit.fillColour);
        p.stroke = unit.stroke ? 1 : 0;
        p.stroke_rgba = rgbaOf(unit.strokeColour);
        p.line_width = float(unit.lineWidth);
        rc = zel_layer_add_path(engine, page, layer, &p);
    }
    if (rc != ZEL_OK)
        MXDOC_DEBUG("replaceAppearance", QStringLiteral("a unit of page %1 was refused: %2").arg(page).arg(rc));
    return rc == ZEL_OK;
}

bool MXDocFormManager_Ofd::replaceAppearance(const QMap<int, QList<MXDocLayerUnit>> &pages)
{
    MXDOC_DEBUG("replaceAppearance", QStringLiteral("MXDocFormManager_Ofd replaceAppearance(%1 pages)").arg(pages.size()));
    // Held to the end, so that removing the old layers, writing the new ones and storing their
    // list happen under one lock.
    MXDocEngineLocker locker(m_doc);
    zel_document_s *engine = engineDocument();
    if (!engine)
        return false;
    int *oldPages = nullptr;
    uint32_t *oldLayers = nullptr;
    const int old = zel_form_get_appearance_layers(engine, &oldPages, &oldLayers);
    if (old < 0)
        return false;
    // Exactly the listed layers go: a layer gone already is no failure.
    for (int i = 0; i < old; ++i)
        zel_page_remove_layer(engine, oldPages[i], oldLayers[i]);
    zel_free(oldPages);
    zel_free(oldLayers);
    QVector<int> listedPages;
    QVector<uint32_t> listedLayers;
    bool ok = true;
    for (auto it = pages.constBegin(); it != pages.constEnd(); ++it) {
        // A page without units gets no new layer, though its old one has gone by now. An empty map
        // therefore clears the whole appearance and stores an empty list.
        if (it.value().isEmpty())
            continue;
        uint32_t layer = 0;
        if (zel_page_begin_layer(engine, it.key(), &layer) != ZEL_OK) {
            // One refused page does not stop the others; the failure only shows in the result.
            ok = false;
            continue;
        }
        // Listed before its units are written, so that even a partly filled layer is found and
        // removed by the next replacement.
        listedPages.append(it.key());
        listedLayers.append(layer);
        // writeUnit() stands left of the && so that it still runs once ok is false; swapped, the
        // first refusal would skip all later units.
        for (const MXDocLayerUnit &unit : it.value())
            ok = writeUnit(it.key(), layer, unit) && ok;
        zel_page_end_layer(engine, it.key(), layer);
    }
    // The same order matters here: the list is stored even after a failure, or the layers just
    // written would be left unlisted.
    ok = zel_form_set_appearance_layers(engine, listedPages.constData(), listedLayers.constData(), listedPages.size()) ==
             ZEL_OK &&
         ok;
    // The hidden state was set before these layers existed, so it is applied again to cover them.
    if (m_appearanceHidden)
        zel_document_set_appearance_visibility(engine, 1);
    // Marked as changed even when ok is false, since old layers may have been removed already.
    m_doc->changeDocStatus(true);
    return ok;
}

void MXDocFormManager_Ofd::setAppearanceVisible(bool visible)
{
    MXDocEngineLocker locker(m_doc);
    zel_document_s *engine = engineDocument();
    // Remembered even without an engine document, because replaceAppearance() and close() both
    // consult it.
    m_appearanceHidden = !visible;
    // The engine's argument is the reverse of `visible`: 1 hides the layers, 0 shows them.
    if (engine)
        zel_document_set_appearance_visibility(engine, visible ? 0 : 1);
}
