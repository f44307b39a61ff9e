// The face the user manual is set in: one face of an installed font file,
// chosen by its family name, whose advances the layout measures and whose
// cut (the glyphs of the manual's characters only) the package carries.
// A reader then draws each glyph in the face the line breaks were measured
// with, so neither a narrower nor a wider substitute moves the letters of a
// word apart or onto each other.
#ifndef MANUAL_FONT_H
#define MANUAL_FONT_H

#include <QByteArray>
#include <QHash>
#include <QString>

struct hb_blob_t;
struct hb_face_t;
struct hb_font_t;

class ManualFont
{
public:
    ManualFont() = default;
    ~ManualFont();
    ManualFont(const ManualFont &) = delete;
    ManualFont &operator=(const ManualFont &) = delete;

    // Opens the face of `family` in the font file; false (with `error`)
    // when the file does not read or holds no such face.
    bool open(const QString &path, const QString &family, QString *error);

    // Advance of a character in em; 0 when the face lacks it.
    double advance(uint c) const;
    bool covers(uint c) const;

    // The face cut down to the characters of `text` (with .notdef),
    // its shaping tables left out since the manual's glyphs are placed one
    // by one; empty when the cut fails.
    QByteArray subset(const QString &text) const;

private:
    hb_blob_t *m_blob = nullptr;
    hb_face_t *m_face = nullptr;
    hb_font_t *m_font = nullptr;
    mutable QHash<uint, double> m_advances;
};

#endif
