#ifndef PLUGINQUOTA_H
#define PLUGINQUOTA_H

#include <QHash>
#include <QSet>
#include <QString>

// What a page's script may pile up in one document through the calls that
// add to it: metadata entries (setMetaData), trace watermarks
// (addTrackInfo), text annotations (addTextAnnot, also per page) and the
// marks written into the document (WateMark, InsertImageExt, addBarCode:
// each a watermark on its pages, a picture's some 50 KB).  Each
// call is within the bridge's bound on its arguments, but a script calling
// twenty thousand times grew the process by gigabytes.  A call that would
// pass its bound (a count, or the bytes of text it hands over, counted in
// UTF-8) is refused; the first refusal of each kind in a document is to be
// logged, the later ones are not.
//
// Documents are told apart by an opaque key (the document object); what
// a key has taken is kept until forget().
class PluginQuota
{
public:
    struct Bound
    {
        int count;
        qint64 bytes;
    };
    // Real pages set a few entries, add a mark or two and a few notes.  A
    // note costs more than its text: each character becomes a glyph of the
    // annotation (some 200 bytes), and each call has the page drawn again;
    // a script's calls come one after the other without the drawing
    // getting its turn, so about 2.5 MB each is held until the script ends.
    static constexpr Bound kMetaData {256, 1 << 20};
    static constexpr Bound kTrackInfo {64, 1 << 20};
    static constexpr Bound kTextAnnotPerPage {16, 32 << 10};
    static constexpr Bound kTextAnnotPerDocument {64, 128 << 10};
    // Bytes: of the text, or of the picture's file.
    static constexpr Bound kMarks {64, 32 << 20};

    enum Kind { MetaData, TrackInfo, TextAnnot, Mark };

    // Whether document `doc` may take entry `key` with `bytes` of text
    // (key and value); taken when so.  Setting a key again replaces what
    // it held.
    bool takeMetaData(const void *doc, const QString &key, qint64 bytes);
    bool takeTrackInfo(const void *doc, qint64 bytes);
    // The trace watermarks were removed: they count no longer.
    void clearTrackInfo(const void *doc);
    bool takeTextAnnot(const void *doc, int page, qint64 bytes);
    // Whether one more mark of `bytes` fits; taking it is apart, for a
    // call that may yet fail.
    bool fitsMark(const void *doc, qint64 bytes) const;
    void takeMark(const void *doc, qint64 bytes);
    void forget(const void *doc);

    // True once per document and kind: the refusal to log.
    bool firstRefusal(const void *doc, Kind kind);

private:
    struct Tally
    {
        int count = 0;
        qint64 bytes = 0;
        bool fits(int more, qint64 moreBytes, const Bound &bound) const
        {
            return count + more <= bound.count && bytes + moreBytes <= bound.bytes;
        }
    };
    struct Document
    {
        QHash<QString, qint64> entries; // metadata key: bytes
        Tally metaData;
        Tally trackInfo;
        Tally textAnnots;
        Tally marks;
        QHash<int, Tally> pageAnnots;
        QSet<int> logged;
    };
    QHash<const void *, Document> m_documents;
};

#endif // PLUGINQUOTA_H
