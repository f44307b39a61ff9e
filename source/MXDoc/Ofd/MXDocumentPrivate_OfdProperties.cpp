// What an OFD or PDF document says about itself, through the engine:
// properties and permissions by name, custom metadata, fonts, view
// preferences, templates and the body layer, sub-documents and versions.
//
// Every engine call is made holding the document's engine lock; signals
// are sent after it is released, so that no slot runs inside it.
#include "MXDocumentPrivate_Ofd.h"

#include "MXDocument.h"

#include "zel.h"

#include <QDateTime>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>

// Answers named questions about a document from two sources: a snapshot of engine answers in
// m_settled, guarded by m_pageSizeMutex, and the engine itself, guarded by m_mutex. Readers of
// permissions, title, validity and view preferences try the snapshot first and turn to the engine
// only when none is valid. settleAnswers() fills the snapshot; setDocProperty() and switchDoc()
// refill it after changing the engine, but only where one was already kept. Where both locks are
// held, m_mutex is taken first. Most names are resolved through two tables that pair a name with
// its engine reader and writer.
#define MXDOC_LOG_SOURCE "MXDocumentPrivate_Ofd"
#include "MXDocLog_p.h"

namespace {

// An engine text as a string; a null text reads as the empty string.
QString engineText(const char *text)
{
    return text ? QString::fromUtf8(text) : QString(QLatin1String(""));
}

// Properties that are texts: their reader and, when the property can be
// written, their writer.
struct TextProperty
{
    const char *name;
    const char *(*read)(zel_document_s *);
    // Null for a property that can only be read; writeDocProperty() tests it before the call.
    zel_result (*write)(zel_document_s *, const char *);
};

// The names are the keys callers pass to getDocProperty() and setDocProperty(). One row serves
// both directions, so a new text property needs no code elsewhere unless its answer is to be kept
// in the snapshot as well.
const TextProperty kTextProperties[] = {
    {"DocID", zel_document_get_id, zel_document_set_id},
    {"Title", zel_document_get_title, zel_document_set_title},
    {"Author", zel_document_get_author, zel_document_set_author},
    {"Subject", zel_document_get_subject, zel_document_set_subject},
    {"Abstract", zel_document_get_abstract, zel_document_set_abstract},
    {"CreationDate", zel_document_get_creation_date, nullptr},
    {"ModDate", zel_document_get_mod_date, nullptr},
    {"DocUsage", zel_document_get_doc_usage, zel_document_set_doc_usage},
    {"Keywords", zel_document_get_keywords, zel_document_set_keywords},
    {"Creator", zel_document_get_creator, nullptr},
    {"CreateVersion", zel_document_get_creator_version, zel_document_set_creator_version},
};

// Permissions read and written as booleans ("PermsEdit" also depends on
// the read-only setting, "PermsPrint" has a form of its own).
struct PermissionProperty
{
    const char *name;
    int (*read)(zel_document_s *);
    zel_result (*write)(zel_document_s *, int);
};

// The row order matters: a row's position is also the index of its kept answer in
// SettledAnswers::permissions, which settleAnswers() fills and keptPermission() reads. A new row
// needs a larger array there too.
const PermissionProperty kPermissions[] = {
    {"PermsEdit", zel_document_perms_get_edit, zel_document_perms_set_edit},
    {"PermsAnnot", zel_document_perms_get_annot, zel_document_perms_set_annot},
    {"PermsExport", zel_document_perms_get_export, zel_document_perms_set_export},
    {"PermsSignature", zel_document_perms_get_signature, zel_document_perms_set_signature},
    {"PermsWatermark", zel_document_perms_get_watermark, zel_document_perms_set_watermark},
    {"PrintScreen", zel_document_perms_get_printscreen, zel_document_perms_set_printscreen},
};

constexpr size_t kPermissionCount = sizeof kPermissions / sizeof kPermissions[0];

// Exact, case-sensitive search by name. The result points into the table itself, which lets
// keptPermission() turn it back into a row number by pointer subtraction.
template <typename T, size_t N> const T *findProperty(const T (&table)[N], const QString &name)
{
    for (const T &entry : table) {
        if (name == QLatin1String(entry.name))
            return &entry;
    }
    // Null says only that this table lacks the name; callers then go on to the next table or to
    // the names handled one by one.
    return nullptr;
}

// A validity bound as the document stores it (xs:dateTime, or a date).  A
// date alone is that day at 00:00; a date with a zone ("2024-05-01+08:00")
// is that midnight in the zone.  A text that is no date gives an invalid
// date-time.
QDateTime parseValidityBound(const QString &stored)
{
    // Blanks around the stored text would defeat both the ISO parser and the anchored pattern
    // below.
    const QString text = stored.trimmed();
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODate);
    if (parsed.isValid())
        return parsed;
    // Reached only when the plain ISO reading failed. For "2024-05-01+08:00" the groups are
    // "2024-05-01" and "+08:00", and joining them around a midnight time gives
    // "2024-05-01T00:00:00+08:00", which the ISO parser accepts. The pattern is static, so it is
    // built once.
    static const QRegularExpression dateWithZone(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})(Z|[+-]\\d{2}:\\d{2})$"));
    const QRegularExpressionMatch match = dateWithZone.match(text);
    if (match.hasMatch())
        return QDateTime::fromString(match.captured(1) + QStringLiteral("T00:00:00") + match.captured(2), Qt::ISODate);
    return QDateTime();
}

// A custom metadata entry's texts by index, released as the engine wants.
bool engineMetaDataAt(zel_document_s *doc, int index, QString *name, QString *value)
{
    // Both start as null so that an index without an entry can be told from one that has texts.
    char *n = nullptr;
    char *v = nullptr;
    zel_document_get_metadata_by_index(doc, index, &n, &v);
    // One text is enough to count as an entry. The text that is missing leaves the caller's string
    // as it was, so callers set both strings beforehand.
    const bool any = n || v;
    if (n)
        *name = QString::fromUtf8(n);
    if (v)
        *value = QString::fromUtf8(v);
    // The texts have been copied into QStrings by now, so the engine's buffers can go.
    zel_free(n);
    zel_free(v);
    return any;
}

} // namespace

// ---- properties and permissions -------------------------------------------

QVariant MXDocumentPrivate_Ofd::getDocProperty(QString name, int index)
{
    MXDOC_DEBUG("getDocProperty", QStringLiteral("MXDocumentPrivate_Ofd getDocProperty(%1)").arg(name));
    QVariant kept;
    // The snapshot is tried before the engine lock is taken, so a render in progress does not
    // delay the answer. The kept title is that of the current document, so a title asked for by
    // index goes to the engine; for the other names the index plays no part.
    if ((index == -1 || name != QLatin1String("Title")) && keptPermission(name, &kept))
        return kept;
    QMutexLocker locker(&m_mutex);
    if (!m_document)
        return QVariant();
    if (name == QLatin1String("Title") && index != -1)
        return engineText(zel_document_get_title_by_index(m_document, index));
    if (const TextProperty *text = findProperty(kTextProperties, name))
        return engineText(text->read(m_document));
    if (const PermissionProperty *permission = findProperty(kPermissions, name)) {
        // Only 1 counts as allowed; every other engine answer reads as forbidden.
        const bool allowed = permission->read(m_document) == 1;
        // The read-only setting forbids editing whatever the document allows.
        return name == QLatin1String("PermsEdit") ? allowed && !m_readOnly : allowed;
    }
    if (name == QLatin1String("PermsPrint")) {
        // A PDF's print permission is not held against the user.
        if (fileFormat() == 1)
            return true;
        return zel_document_perms_get_print(m_document) == 1;
    }
    // The number is handed on as the engine gives it, where the other permissions become booleans.
    if (name == QLatin1String("PermsPrintCount"))
        return zel_document_perms_get_print_count(m_document);
    if (name == QLatin1String("PermsValidPriodStart") || name == QLatin1String("PermsValidPriodEnd"))
        return validityBound(name.endsWith(QLatin1String("Start")));
    if (name == QLatin1String("CustomDatas")) {
        QStringList entries;
        const int count = zel_document_get_customdata_count(m_document);
        for (int i = 0; i < count; ++i) {
            // Set afresh for each entry, because engineMetaDataAt() leaves a string alone when the
            // engine has no text for it.
            QString entryName = QLatin1String("");
            QString entryValue = QLatin1String("");
            engineMetaDataAt(m_document, i, &entryName, &entryValue);
            // The form that writeCustomDatas() takes back: name "Dept" with value "a,b" becomes
            // "Dept,a,b", and splitting at the first comma restores both.
            entries << entryName + QLatin1Char(',') + entryValue;
        }
        return entries;
    }
    // An unknown name gives an invalid QVariant, the same answer as without a document.
    return QVariant();
}

// Compares, writes, refreshes the snapshot and then announces the change. The index is ignored: a
// write goes to the engine's current document.
void MXDocumentPrivate_Ofd::setDocProperty(QString name, QVariant value, int index)
{
    Q_UNUSED(index);
    MXDOC_DEBUG("setDocProperty", QStringLiteral("MXDocumentPrivate_Ofd setDocProperty(%1)").arg(name));
    {
        // The lock is held from the comparison to the refresh, so no other thread can change the
        // document in between. It has to be recursive, since getDocProperty() may take it again.
        // The inner block ends before changeDocStatus() so that the lock is released by then.
        QMutexLocker locker(&m_mutex);
        if (!m_document)
            return;
        // A write of the value the document has already changes nothing.
        if (value == getDocProperty(name, -1))
            return;
        if (!writeDocProperty(name, value))
            return;
        // Without this the readers would go on giving the value from before the write. A document
        // with no snapshot, such as one streamed from the web, is not given one here.
        if (m_settled.valid)
            settleAnswers();
    }
    // Names that reach no engine function (the dates, the creator, the
    // validity bounds, unknown names) mark the document all the same.
    changeDocStatus(true);
}

// Collects everything in a local copy first and takes m_pageSizeMutex just for the final
// assignment. Readers therefore never wait for an engine call and see either the old set or the
// new one, not a mixture. Without a document the copy keeps valid == false, and storing it
// discards the earlier snapshot.
void MXDocumentPrivate_Ofd::settleAnswers()
{
    SettledAnswers settled;
    // A row added to kPermissions without enlarging the array would make the loop below write past
    // its end; this stops the build instead.
    static_assert(kPermissionCount == sizeof settled.permissions / sizeof settled.permissions[0],
                  "one kept answer for each permission");
    if (m_document) {
        settled.valid = true;
        settled.pageMode = zel_document_vperferences_get_pagemode(m_document);
        settled.pageLayout = zel_document_vperferences_get_pagelayout(m_document);
        settled.tabDisplay = zel_document_vperferences_get_tabdisplay(m_document);
        settled.hideToolbar = zel_document_vperferences_get_hidetoolbar(m_document) == 1;
        settled.hideMenubar = zel_document_vperferences_get_hidemenubar(m_document) == 1;
        settled.hideWindowUI = zel_document_vperferences_get_hidewindow(m_document) == 1;
        settled.zoomMode = zel_document_vperferences_get_zoommode(m_document);
        settled.zoom = zel_document_vperferences_get_zoom(m_document);
        settled.stated = zel_document_vperferences_get_stated(m_document);
        // The raw engine numbers are kept. The read-only setting is applied in keptPermission() at
        // the time of asking, so a change of m_readOnly needs no new reading.
        for (size_t i = 0; i < kPermissionCount; ++i)
            settled.permissions[i] = kPermissions[i].read(m_document);
        settled.print = zel_document_perms_get_print(m_document);
        settled.printCount = zel_document_perms_get_print_count(m_document);
        // The action list is fetched only to learn whether there is one, and is released straight
        // away.
        _zel_action_s *open = zel_document_get_open_actions(m_document);
        settled.documentOpenActions = open != nullptr;
        zel_release_actions(open);
        settled.title = engineText(zel_document_get_title(m_document));
        settled.validStart = validityBound(true);
        settled.validEnd = validityBound(false);
        // The engine offers the signatures as a chain, so they are counted by walking it to its
        // null end; the count starts from the member's default of 0.
        for (zel_sign_s *sign = zel_get_sign_list(m_document); sign; sign = zel_get_sign_next(m_document, sign))
            ++settled.signCount;
    }
    QMutexLocker answers(&m_pageSizeMutex);
    m_settled = settled;
}

// Answers without calling an engine function on the document. False sends getDocProperty() on to
// the engine, either because no snapshot is valid or because the name is not among those kept.
bool MXDocumentPrivate_Ofd::keptPermission(const QString &name, QVariant *value)
{
    QMutexLocker answers(&m_pageSizeMutex);
    if (!m_settled.valid)
        return false;
    if (const PermissionProperty *permission = findProperty(kPermissions, name)) {
        // The distance from the table's start is the row number: "PermsExport" is the third row,
        // so its answer is permissions[2].
        const bool allowed = m_settled.permissions[permission - kPermissions] == 1;
        // The read-only setting forbids editing whatever the document allows.
        *value = name == QLatin1String("PermsEdit") ? allowed && !m_readOnly : allowed;
        return true;
    }
    if (name == QLatin1String("PermsPrint")) {
        // A PDF's print permission is not held against the user.
        *value = fileFormat() == 1 || m_settled.print == 1;
        return true;
    }
    if (name == QLatin1String("PermsPrintCount")) {
        *value = m_settled.printCount;
        return true;
    }
    if (name == QLatin1String("Title")) {
        *value = m_settled.title;
        return true;
    }
    if (name == QLatin1String("PermsValidPriodStart") || name == QLatin1String("PermsValidPriodEnd")) {
        *value = name.endsWith(QLatin1String("Start")) ? m_settled.validStart : m_settled.validEnd;
        return true;
    }
    return false;
}

// On false the caller's count is left unchanged and the signatures have to be counted through the
// engine.
bool MXDocumentPrivate_Ofd::keptSignCount(int *count) const
{
    QMutexLocker answers(&m_pageSizeMutex);
    if (!m_settled.valid)
        return false;
    *count = m_settled.signCount;
    return true;
}

// Replaces the count alone and does not make the snapshot valid: for a document without one,
// keptSignCount() still returns false. The next settleAnswers() counts afresh.
void MXDocumentPrivate_Ofd::noteSignCount(int count)
{
    QMutexLocker answers(&m_pageSizeMutex);
    m_settled.signCount = count;
}

QDateTime MXDocumentPrivate_Ofd::validityBound(bool start)
{
    // Room for 29 characters and the terminator; a full bound such as "2024-05-01T00:00:00+08:00"
    // takes 25.
    char buffer[30] = {0};
    const int found = start ? zel_document_perms_get_start_validperiod(m_document, buffer, int(sizeof buffer))
                            : zel_document_perms_get_end_validperiod(m_document, buffer, int(sizeof buffer));
    // Guarantees an end to the string even if the engine were to fill the whole buffer.
    buffer[sizeof buffer - 1] = 0;
    // A bound the engine does not report and a text that cannot be parsed both come out as an
    // invalid date-time.
    return found ? parseValidityBound(QString::fromLatin1(buffer)) : QDateTime();
}

// `kept` names the snapshot member, `read` is the engine function for the same preference, and
// `none` is the answer without a document. Callers pass as `none` the default that SettledAnswers
// gives the member, so both routes agree.
template <typename T, typename Read>
T MXDocumentPrivate_Ofd::viewAnswer(T SettledAnswers::*kept, T none, Read read)
{
    {
        QMutexLocker answers(&m_pageSizeMutex);
        if (m_settled.valid)
            return m_settled.*kept;
    }
    // Taken only after the inner block has released m_pageSizeMutex. Waiting here for a render
    // while still holding that mutex would also block every thread that asks for a page size.
    QMutexLocker locker(&m_mutex);
    return m_document ? T(read(m_document)) : none;
}

// Expects the engine lock held and a document loaded, both ensured by setDocProperty(). True means
// the document is to be marked modified, not that an engine function was called: a property
// without a writer also gives true.
bool MXDocumentPrivate_Ofd::writeDocProperty(const QString &name, const QVariant &value)
{
    if (const TextProperty *text = findProperty(kTextProperties, name)) {
        if (text->write)
            text->write(m_document, value.toString().toUtf8().constData());
        return true;
    }
    if (const PermissionProperty *permission = findProperty(kPermissions, name)) {
        permission->write(m_document, value.toBool() ? 1 : 0);
        return true;
    }
    if (name == QLatin1String("PermsPrint")) {
        // "allowed,copies": printing 1 or 0, then the copy limit (-1: none).
        const QStringList parts = value.toString().split(QLatin1Char(','), Qt::KeepEmptyParts);
        // "1,5" allows printing with a limit of 5 copies. A lone "1" has one part and is refused,
        // leaving the document unmarked. Empty parts are kept, so "1," passes with a limit of 0.
        if (parts.size() != 2)
            return false;
        zel_document_perms_set_print(m_document, parts.at(0).toInt(), parts.at(1).toInt());
        return true;
    }
    if (name == QLatin1String("PermsPrintCount")) {
        // The engine takes the copy limit with the print permission: the
        // permission stays as it is.
        const int allowed = zel_document_perms_get_print(m_document) == 1 ? 1 : 0;
        zel_document_perms_set_print(m_document, allowed, value.toInt());
        return true;
    }
    if (name == QLatin1String("CustomDatas"))
        return writeCustomDatas(value);
    return true;
}

// The list replaces the whole set of entries. With A and B stored, the texts "B,1", "C,2,3" and
// "D" delete A, set B to "1" and C to "2,3", and skip D. An empty list deletes every named entry.
bool MXDocumentPrivate_Ofd::writeCustomDatas(const QVariant &value)
{
    // The type must match exactly. Other types could convert to a list, perhaps an empty one, and
    // that would delete entries the caller never meant to touch.
    if (value.userType() != QMetaType::QStringList)
        return false;
    // Each text is "name,value", split at its first comma: a value may hold
    // commas of its own.  A text without a comma names no entry.  When a
    // name comes twice, its last value is the one written.
    QList<QPair<QString, QString> > entries;
    // Serves only the question of which stored names survive; the list beside it keeps the order,
    // which decides the value of a name given twice.
    QSet<QString> names;
    for (const QString &text : value.toStringList()) {
        const int comma = text.indexOf(QLatin1Char(','));
        // A skipped text does not protect a stored entry either: its name is not in the set, so
        // such an entry is deleted below.
        if (comma < 0)
            continue;
        entries.append(qMakePair(text.left(comma), text.mid(comma + 1)));
        names.insert(text.left(comma));
    }
    // The stored names are copied out before anything is deleted, so the walk by index runs over
    // an unchanged list.
    QStringList current;
    const int count = zel_document_get_customdata_count(m_document);
    for (int i = 0; i < count; ++i) {
        QString name;
        QString ignored;
        if (engineMetaDataAt(m_document, i, &name, &ignored))
            current << name;
    }
    for (const QString &name : qAsConst(current)) {
        if (!names.contains(name))
            zel_document_del_metadata(m_document, name.toUtf8().constData());
    }
    // Written in list order, so a later text with the same name overwrites the earlier one.
    for (const auto &entry : qAsConst(entries))
        zel_document_set_metadata(m_document, entry.first.toUtf8().constData(), entry.second.toUtf8().constData());
    return true;
}

// ---- custom metadata ---------------------------------------------------------

int MXDocumentPrivate_Ofd::getDocumentMetaDataCount()
{
    MXDOC_DEBUG("getDocumentMetaDataCount", QStringLiteral("MXDocumentPrivate_Ofd getDocumentMetaDataCount()"));
    QMutexLocker locker(&m_mutex);
    return m_document ? zel_document_get_customdata_count(m_document) : 0;
}

void MXDocumentPrivate_Ofd::getDocumentMetaDataByIndex(int index, QString &name, QString &value)
{
    MXDOC_DEBUG("getDocumentMetaDataByIndex",
                QStringLiteral("MXDocumentPrivate_Ofd getDocumentMetaDataByIndex(%1)").arg(index));
    QMutexLocker locker(&m_mutex);
    // Without a document both strings keep whatever the caller had in them; they are cleared only
    // past this point.
    if (!m_document)
        return;
    // An index the engine has no entry for leaves both empty, never the
    // texts of an earlier call.
    name.clear();
    value.clear();
    engineMetaDataAt(m_document, index, &name, &value);
}

QString MXDocumentPrivate_Ofd::getDocumentMetaData(const QString &name)
{
    MXDOC_DEBUG("getDocumentMetaData", QStringLiteral("MXDocumentPrivate_Ofd getDocumentMetaData(%1)").arg(name));
    QMutexLocker locker(&m_mutex);
    if (!m_document)
        return QString();
    char *value = nullptr;
    zel_document_get_metadata(m_document, name.toUtf8().constData(), &value);
    const QString text = engineText(value);
    // The text was copied by engineText() on the line before, so the engine's buffer is no longer
    // needed.
    zel_free(value);
    return text;
}

void MXDocumentPrivate_Ofd::setDocumentMetaData(const QString &name, const QString &value)
{
    // Values are names, signers and dates of official documents: only their
    // length reaches the log.
    MXDOC_DEBUG("setDocumentMetaData",
                QStringLiteral("MXDocumentPrivate_Ofd setDocumentMetaData(%1, %2 characters)")
                    .arg(name)
                    .arg(value.size()));
    {
        QMutexLocker locker(&m_mutex);
        if (!m_document)
            return;
        zel_document_set_metadata(m_document, name.toUtf8().constData(), value.toUtf8().constData());
    }
    // Unlike setDocProperty(), there is no comparison with the stored value first, so writing the
    // same text again marks the document too.
    changeDocStatus(true);
}

void MXDocumentPrivate_Ofd::deleteDocumentMateData(const QString &name)
{
    MXDOC_DEBUG("deleteDocumentMateData", QStringLiteral("MXDocumentPrivate_Ofd deleteDocumentMateData(%1)").arg(name));
    {
        QMutexLocker locker(&m_mutex);
        if (!m_document)
            return;
        zel_document_del_metadata(m_document, name.toUtf8().constData());
    }
    changeDocStatus(true);
}

void MXDocumentPrivate_Ofd::deleteDocumentMetaDataByIndex(int index)
{
    MXDOC_DEBUG("deleteDocumentMetaDataByIndex",
                QStringLiteral("MXDocumentPrivate_Ofd deleteDocumentMetaDataByIndex(%1)").arg(index));
    {
        QMutexLocker locker(&m_mutex);
        if (!m_document)
            return;
        zel_document_del_metadata_by_index(m_document, index);
    }
    changeDocStatus(true);
}

// ---- fonts -----------------------------------------------------------------

QList<MXFontInfo> MXDocumentPrivate_Ofd::getFontInfo()
{
    MXDOC_DEBUG("getFontInfo", QStringLiteral("MXDocumentPrivate_Ofd getFontInfo()"));
    QList<MXFontInfo> fonts;
    QMutexLocker locker(&m_mutex);
    if (!m_document)
        return fonts;
    // The engine's fonts form a chain that ends in null. Every text is copied while the lock is
    // held, so the returned list does not depend on engine memory.
    for (zel_font_s *font = zel_font_get_font(m_document); font; font = zel_font_next(m_document, font)) {
        MXFontInfo info;
        info.family = engineText(zel_font_get_family(m_document, font));
        info.name = engineText(zel_font_get_name(m_document, font));
        info.charset = engineText(zel_font_get_charset(m_document, font));
        info.type = engineText(zel_font_get_type(m_document, font));
        fonts.append(info);
    }
    return fonts;
}

int MXDocumentPrivate_Ofd::addFontResource(QString name, const char *data, int length)
{
    QMutexLocker locker(&m_mutex);
    if (!m_document)
        return 0;
    // The UTF-8 copy of the name lives only until this call returns. Without a document the answer
    // is 0.
    return zel_add_font_res(m_document, name.toUtf8().constData(), data, length);
}

// ---- view preferences ------------------------------------------------------
// Each reader answers what the open read (or asks the engine) and logs its
// answer; without a document the answers are those of a document without
// implementation.

int MXDocumentPrivate_Ofd::getDocPageMode()
{
    // The default is 1 here, where the other whole-number preferences use 0; it matches
    // SettledAnswers::pageMode.
    const int mode = viewAnswer(&SettledAnswers::pageMode, 1, zel_document_vperferences_get_pagemode);
    MXDOC_DEBUG("getDocPageMode", QStringLiteral("MXDocumentPrivate_Ofd getDocPageMode()"));
    return mode;
}

int MXDocumentPrivate_Ofd::getDocPageLayout()
{
    const int layout = viewAnswer(&SettledAnswers::pageLayout, 0, zel_document_vperferences_get_pagelayout);
    MXDOC_DEBUG("getDocPageLayout", QStringLiteral("MXDocumentPrivate_Ofd getDocPageLayout():%1").arg(layout));
    return layout;
}

int MXDocumentPrivate_Ofd::getDocTabDisplay()
{
    const int tab = viewAnswer(&SettledAnswers::tabDisplay, 0, zel_document_vperferences_get_tabdisplay);
    MXDOC_DEBUG("getDocTabDisplay", QStringLiteral("MXDocumentPrivate_Ofd getDocTabDisplay():%1").arg(tab));
    return tab;
}

bool MXDocumentPrivate_Ofd::docHideToolbar()
{
    // The comparison with 1 repeats the one in settleAnswers(). Passing the engine function
    // directly would turn every non-zero number into true, and the answer could then depend on
    // whether a snapshot is kept.
    const bool hide = viewAnswer(&SettledAnswers::hideToolbar, false,
                                 [](zel_document_s *doc) { return zel_document_vperferences_get_hidetoolbar(doc) == 1; });
    MXDOC_DEBUG("docHideToolbar", QStringLiteral("MXDocumentPrivate_Ofd docHideToolbar():%1").arg(mxdocBool(hide)));
    return hide;
}

bool MXDocumentPrivate_Ofd::docHideMenubar()
{
    const bool hide = viewAnswer(&SettledAnswers::hideMenubar, false,
                                 [](zel_document_s *doc) { return zel_document_vperferences_get_hidemenubar(doc) == 1; });
    MXDOC_DEBUG("docHideMenubar", QStringLiteral("MXDocumentPrivate_Ofd docHideMenubar():%1").arg(mxdocBool(hide)));
    return hide;
}

bool MXDocumentPrivate_Ofd::docHideWindowUI()
{
    const bool hide = viewAnswer(&SettledAnswers::hideWindowUI, false,
                                 [](zel_document_s *doc) { return zel_document_vperferences_get_hidewindow(doc) == 1; });
    MXDOC_DEBUG("docHideWindowUI", QStringLiteral("MXDocumentPrivate_Ofd docHideWindowUI():%1").arg(mxdocBool(hide)));
    return hide;
}

int MXDocumentPrivate_Ofd::getDocZoomMode()
{
    const int mode = viewAnswer(&SettledAnswers::zoomMode, 0, zel_document_vperferences_get_zoommode);
    MXDOC_DEBUG("getDocZoomMode", QStringLiteral("MXDocumentPrivate_Ofd getDocZoomMode():%1").arg(mode));
    return mode;
}

float MXDocumentPrivate_Ofd::getDocZoom()
{
    const float zoom = viewAnswer(&SettledAnswers::zoom, 1.0f, zel_document_vperferences_get_zoom);
    MXDOC_DEBUG("getDocZoom", QStringLiteral("MXDocumentPrivate_Ofd getDocZoom():%1").arg(mxdocFloat(zoom)));
    return zoom;
}

int MXDocumentPrivate_Ofd::docStatedPreferences()
{
    // The engine's bits are the facade's.
    static_assert(int(MXDocument::StatesPageMode) == ZEL_VPREF_PAGEMODE
            && int(MXDocument::StatesPageLayout) == ZEL_VPREF_PAGELAYOUT
            && int(MXDocument::StatesZoomMode) == ZEL_VPREF_ZOOMMODE,
        "stated preference bits");
    // The bits are passed through untranslated, which the assertion above makes valid.
    return viewAnswer(&SettledAnswers::stated, 0, zel_document_vperferences_get_stated);
}

// ---- templates and the body layer -----------------------------------------

namespace {
// A null array or a count of zero or less gives an empty list, so a failed engine call is not read
// as a range of IDs.
QVector<int> copyIds(const int *ids, int count)
{
    QVector<int> copy;
    if (ids && count > 0)
        copy = QVector<int>(ids, ids + count);
    return copy;
}
} // namespace

int MXDocumentPrivate_Ofd::getBackgroundTemplateCount()
{
    MXDOC_DEBUG("getBackgroundTemplateCount", QStringLiteral("MXDocumentPrivate_Ofd getBackgroundTemplateCount()"));
    QMutexLocker locker(&m_mutex);
    if (!m_document)
        return 0;
    int *ids = nullptr;
    const int count = zel_document_get_background_templates(m_document, &ids);
    m_backgroundTemplates = copyIds(ids, count);
    // The size of the copy is returned, not the engine's count, so the number always matches the
    // indexes setTemplateVisible() accepts. The array stays the engine's and is not freed here.
    return m_backgroundTemplates.size();
}

int MXDocumentPrivate_Ofd::getForegroundTemplateCount()
{
    MXDOC_DEBUG("getForegroundTemplateCount", QStringLiteral("MXDocumentPrivate_Ofd getForegroundTemplateCount()"));
    QMutexLocker locker(&m_mutex);
    if (!m_document)
        return 0;
    int *ids = nullptr;
    const int count = zel_document_get_foreground_templates(m_document, &ids);
    m_foregroundTemplates = copyIds(ids, count);
    // As for the background list, the answer is the size of the kept copy.
    return m_foregroundTemplates.size();
}

bool MXDocumentPrivate_Ofd::setTemplateVisible(int index, bool visible, bool background)
{
    MXDOC_DEBUG("setTemplateVisible", QStringLiteral("MXDocumentPrivate_Ofd setTemplateVisible(%1,%2,%3)")
                                          .arg(QString::number(index), mxdocBool(visible), mxdocBool(background)));
    QMutexLocker locker(&m_mutex);
    // The list is filled by the matching count call and emptied by switchDoc(). Until that count
    // has been asked for, every index is refused.
    const QVector<int> &ids = background ? m_backgroundTemplates : m_foregroundTemplates;
    // Indexes count the templates of the last count call of that list.
    if (!m_document || index < 0 || index >= ids.size())
        return false;
    // The index is translated to the engine's ID: with IDs 7, 9 and 12 kept, index 2 addresses 12.
    // The engine's flag runs the other way round, 0 for shown and 1 for hidden, while the 0
    // compared with the result means success.
    return zel_document_set_template_visibility(m_document, ids.at(index), visible ? 0 : 1) == 0;
}

bool MXDocumentPrivate_Ofd::getBodyVisible(int page)
{
    MXDOC_DEBUG("getBodyVisible", QStringLiteral("MXDocumentPrivate_Ofd getBodyVisible(%1)").arg(page));
    QMutexLocker locker(&m_mutex);
    // The state belongs to the page's cached handle, the one the view
    // renders with.
    fz_page_s *handle = m_document ? getPageData(page) : nullptr;
    // Here too 0 means shown. A page that cannot be loaded is reported as not visible.
    return handle && zel_page_get_layer_visibility(handle) == 0;
}

void MXDocumentPrivate_Ofd::setBodyVisible(int page, bool visible)
{
    MXDOC_DEBUG("setBodyVisible",
                QStringLiteral("MXDocumentPrivate_Ofd setBodyVisible(%1,%2)").arg(QString::number(page), mxdocBool(visible)));
    QMutexLocker locker(&m_mutex);
    // A page that cannot be loaded is passed over silently. The setting lives on the cached
    // handle, so it is lost when that handle is dropped, as in switchDoc(), and the document is
    // not marked modified.
    if (fz_page_s *handle = m_document ? getPageData(page) : nullptr)
        zel_page_set_layer_visibility(handle, visible ? 0 : 1);
}

// ---- sub-documents and versions -----------------------------------------------

int MXDocumentPrivate_Ofd::docCount()
{
    MXDOC_DEBUG("docCount", QStringLiteral("MXDocumentPrivate_Ofd docCount()"));
    QMutexLocker locker(&m_mutex);
    return m_document ? zel_get_document_count(m_document) : 0;
}

bool MXDocumentPrivate_Ofd::switchDoc(int index)
{
    MXDOC_DEBUG("switchDoc", QStringLiteral("MXDocumentPrivate_Ofd switchDoc(%1)").arg(index));
    QMutexLocker locker(&m_mutex);
    // The engine switches first: if it refuses, the function returns before any cache is touched
    // and the current document stays as it was.
    if (!m_document || zel_set_active_document(m_document, index) != 0)
        return false;
    // Everything kept by page number named pages of the other document.
    m_changes.fetchAndAddRelease(1);
    // The map holds plain pointers, so each handle must be given back to the engine before clear()
    // forgets it.
    for (fz_page_s *page : qAsConst(m_pageCache))
        zel_drop_page(page);
    m_pageCache.clear();
    m_hiddenPages.clear();
    m_backgroundTemplates.clear();
    m_foregroundTemplates.clear();
    // No page count is -1, so page ranges read for the other document no longer count as current.
    m_watermarkPagesCount = -1;
    forgetPageSizes();
    // Counted after the switch, so this is the number of pages of the document now active.
    m_pageCount = zel_count_pages(m_document);
    getDocPhysicalSize();
    // The preferences and permissions are the other document's.
    {
        // The block ends before settleAnswers(), which locks the same mutex; that one is not
        // recursive, so holding it any longer would deadlock. Returning here leaves a document
        // without a snapshot to be asked directly.
        QMutexLocker answers(&m_pageSizeMutex);
        if (!m_settled.valid)
            return true;
    }
    settleAnswers();
    return true;
}

QStringList MXDocumentPrivate_Ofd::versionList(int index)
{
    MXDOC_DEBUG("versionList", QStringLiteral("MXDocumentPrivate_Ofd versionList(%1)").arg(index));
    QStringList versions;
    QMutexLocker locker(&m_mutex);
    if (!m_document)
        return versions;
    int *ids = nullptr;
    const int count = zel_document_get_versions(m_document, index, &ids);
    // A null array ends the loop at once, whatever count came with it.
    for (int i = 0; ids && i < count; ++i)
        versions << QString::number(ids[i]);
    // The version array belongs to the caller and is released here, unlike the template arrays,
    // which stay with the engine.
    zel_free(ids);
    return versions;
}

int MXDocumentPrivate_Ofd::defaultVersion(int index)
{
    MXDOC_DEBUG("defaultVersion", QStringLiteral("MXDocumentPrivate_Ofd defaultVersion(%1)").arg(index));
    QMutexLocker locker(&m_mutex);
    // Without a document the answer is -1.
    return m_document ? zel_document_get_default_version(m_document, index) : -1;
}
