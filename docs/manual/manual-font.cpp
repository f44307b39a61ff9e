/*
 * Finds one face of a font file by its family name with HarfBuzz, measures its characters and cuts
 * it down to those of a text. A successful open() sets the face and font that the other methods
 * read; before that, advance() gives 0, covers() false and subset() an empty array. Advances are
 * kept in a hash that even const calls fill, so threads must not share an object without a lock.
 */
#include "manual-font.h"

#include <QFile>
#include <QSet>
#include <QVector>

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <algorithm>

namespace {

QString familyOf(hb_face_t *face)
{
    char name[256];
    // Goes in as the buffer's size and comes back as the length of the name, 0 when the face has
    // no such name; a longer name is cut to fit.
    unsigned len = sizeof name;
    hb_ot_name_get_utf8(face, HB_OT_NAME_ID_FONT_FAMILY, hb_language_from_string("en", -1), &len, name);
    return QString::fromUtf8(name, int(std::min<unsigned>(len, sizeof name - 1)));
}

// Tables of no use to a reader that draws chosen glyphs one by one.
const char *const kDroppedTables[] = {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "vhea", "vmtx",
    "VORG", "DSIG", "kern", "morx", "mort", "feat", "trak", "hdmx", "LTSH", "VDMX", "PCLT"};

} // namespace

ManualFont::~ManualFont()
{
    // The destroy calls accept null, so an object that was never opened needs no special case.
    hb_font_destroy(m_font);
    hb_face_destroy(m_face);
    hb_blob_destroy(m_blob);
}

bool ManualFont::open(const QString &path, const QString &family, QString *error)
{
    QFile file(path);
    if (!file.exists()) {
        *error = QStringLiteral("no font file %1").arg(path);
        return false;
    }
    m_blob = hb_blob_create_from_file_or_fail(QFile::encodeName(path).constData());
    if (!m_blob) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    const unsigned faces = hb_face_count(m_blob);
    // A font collection holds several faces: the first whose family name matches exactly is kept,
    // and the others looked at are released.
    for (unsigned i = 0; i < faces && !m_face; ++i) {
        hb_face_t *face = hb_face_create(m_blob, i);
        if (familyOf(face) == family)
            m_face = face;
        else
            hb_face_destroy(face);
    }
    if (!m_face) {
        *error = QStringLiteral("%1 holds no face of the family \"%2\"").arg(path, family);
        return false;
    }
    m_font = hb_font_create(m_face);
    // With the scale set to the units per em, advances come in font units: 500 of 1000 becomes 0.5
    // em in advance().
    hb_font_set_scale(m_font, int(hb_face_get_upem(m_face)), int(hb_face_get_upem(m_face)));
    return true;
}

bool ManualFont::covers(uint c) const
{
    hb_codepoint_t glyph = 0;
    // Glyph 0 is .notdef, the sign for a missing character, and does not count as covered.
    return m_font && hb_font_get_nominal_glyph(m_font, c, &glyph) && glyph != 0;
}

double ManualFont::advance(uint c) const
{
    auto kept = m_advances.constFind(c);
    if (kept != m_advances.constEnd())
        return *kept;
    double em = 0;
    hb_codepoint_t glyph = 0;
    if (m_font && hb_font_get_nominal_glyph(m_font, c, &glyph))
        em = double(hb_font_get_glyph_h_advance(m_font, glyph)) / hb_face_get_upem(m_face);
    // A character the face lacks is kept too, as 0, and not looked up again.
    m_advances.insert(c, em);
    return em;
}

QByteArray ManualFont::subset(const QString &text) const
{
    if (!m_face)
        return QByteArray();
    hb_subset_input_t *input = hb_subset_input_create_or_fail();
    if (!input)
        return QByteArray();
    hb_set_t *unicodes = hb_subset_input_unicode_set(input);
    for (uint c : text.toUcs4())
        hb_set_add(unicodes, c);
    hb_set_t *dropped = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char *tag : kDroppedTables)
        hb_set_add(dropped, hb_tag_from_string(tag, 4));
    hb_face_t *cut = hb_subset_or_fail(m_face, input);
    hb_subset_input_destroy(input);
    if (!cut)
        return QByteArray();
    hb_blob_t *blob = hb_face_reference_blob(cut);
    unsigned len = 0;
    const char *data = hb_blob_get_data(blob, &len);
    // Copies the bytes, since `data` belongs to the blob released next.
    const QByteArray out(data, int(len));
    hb_blob_destroy(blob);
    hb_face_destroy(cut);
    return out;
}
