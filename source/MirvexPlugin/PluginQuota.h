#ifndef PLUGINQUOTA_H
#define PLUGINQUOTA_H

#include <QHash>
#include <QString>

// What a page's script may pile up in one document through the calls that
// add to it: metadata entries (setMetaData), trace watermarks
// (addTrackInfo), text annotations (addTextAnnot, also per page) and the
// marks written into the document (WateMark, InsertImageExt, addBarCode:
// each a watermark on its pages, a picture's some 50 KB).  Each
// call is within the bridge's bound on its arguments, but a script calling
// twenty thousand times grew the process by gigabytes.  A call that would
// pass its bound (a count, or the bytes of text it hands over, counted in
// UTF-8) is refused, and each refusal is to be logged: a page must never
// lose what it adds without a word.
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
    // Real pages set a few entries and add a mark or two; notes they may add
    // by the dozen (a page marking up a form writes one per field), so
    // their count is far above what a page makes by hand.  A note costs
    // more than its text: each character becomes a glyph of the annotation
    // (some 200 bytes), so its bytes are what keeps the document small.
    // The drawing each call asks for is no longer held once per call (the
    // view keeps one picture a block): 256 short notes on a page leave the
    // process about 1 MiB larger.
    static constexpr Bound kMetaData {256, 1 << 20};
    static constexpr Bound kTrackInfo {64, 1 << 20};
    static constexpr Bound kTextAnnotPerPage {256, 64 << 10};
    static constexpr Bound kTextAnnotPerDocument {1024, 256 << 10};
    // Bytes: of the text, or of the picture's file.
    static constexpr Bound kMarks {64, 32 << 20};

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
    };
    QHash<const void *, Document> m_documents;
};

#endif // PLUGINQUOTA_H
