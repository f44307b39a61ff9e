/*
 * Counts entries and bytes per document, keyed by its address, and refuses what would pass a fixed
 * bound. The take functions that answer a bool check before they count, so a refusal leaves the
 * tallies unchanged. Call forget when a document goes, or a new one at the same address inherits
 * its tallies.
 */
#include "PluginQuota.h"

constexpr PluginQuota::Bound PluginQuota::kMetaData;
constexpr PluginQuota::Bound PluginQuota::kTrackInfo;
constexpr PluginQuota::Bound PluginQuota::kTextAnnotPerPage;
constexpr PluginQuota::Bound PluginQuota::kTextAnnotPerDocument;
constexpr PluginQuota::Bound PluginQuota::kMarks;

bool PluginQuota::takeMetaData(const void *doc, const QString &key, qint64 bytes)
{
    Document &d = m_documents[doc];
    const auto held = d.entries.constFind(key);
    const bool known = held != d.entries.constEnd();
    // Replacing a key charges only the difference: from 100 bytes to 30 adds -70 bytes and no
    // entry.
    const qint64 freed = known ? held.value() : 0;
    if (!d.metaData.fits(known ? 0 : 1, bytes - freed, kMetaData))
        return false;
    d.metaData.count += known ? 0 : 1;
    d.metaData.bytes += bytes - freed;
    d.entries.insert(key, bytes);
    return true;
}

bool PluginQuota::takeTrackInfo(const void *doc, qint64 bytes)
{
    Tally &t = m_documents[doc].trackInfo;
    if (!t.fits(1, bytes, kTrackInfo))
        return false;
    t.count += 1;
    t.bytes += bytes;
    return true;
}

void PluginQuota::clearTrackInfo(const void *doc)
{
    // find, unlike operator[], adds no record for an unknown document.
    const auto found = m_documents.find(doc);
    if (found != m_documents.end())
        found->trackInfo = Tally();
}

bool PluginQuota::takeTextAnnot(const void *doc, int page, qint64 bytes)
{
    Document &d = m_documents[doc];
    // A page gets its tally only with its first note.
    if (!d.pageAnnots.value(page).fits(1, bytes, kTextAnnotPerPage)
        || !d.textAnnots.fits(1, bytes, kTextAnnotPerDocument))
        return false;
    Tally &onPage = d.pageAnnots[page];
    onPage.count += 1;
    onPage.bytes += bytes;
    d.textAnnots.count += 1;
    d.textAnnots.bytes += bytes;
    return true;
}

// Works on a copy, so asking creates no record.
bool PluginQuota::fitsMark(const void *doc, qint64 bytes) const
{
    return m_documents.value(doc).marks.fits(1, bytes, kMarks);
}

// Counts without checking; the caller asks fitsMark first.
void PluginQuota::takeMark(const void *doc, qint64 bytes)
{
    Tally &t = m_documents[doc].marks;
    t.count += 1;
    t.bytes += bytes;
}

void PluginQuota::forget(const void *doc)
{
    m_documents.remove(doc);
}
