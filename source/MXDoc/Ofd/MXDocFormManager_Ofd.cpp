#include "MXDocFormManager_Ofd.h"

#include "MXDocEngineLocker.h"
#include "MXDocument.h"
#include "zel.h"

#include <QCryptographicHash>

#define MXDOC_LOG_SOURCE "MXDocFormManager_Ofd"
#include "MXDocLog_p.h"

namespace {

// A field's text as the log shows it: the designer's records may hold
// what the user typed, so the log gets their length and a digest only.
QString fieldForLog(const QString &xml)
{
    const QByteArray bytes = xml.toUtf8();
    return QStringLiteral("%1 bytes, sha256 %2")
        .arg(bytes.size())
        .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16)));
}

} // namespace

MXDocFormManager_Ofd::MXDocFormManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc)
    : MXDocFormManager(doc), MXDocImplLink(impl)
{
}

// The document's implementation deletes this manager from its own
// destructor, after closing its form page (close()) and its engine
// document, which frees any page still open: nothing is asked of the
// engine here.
MXDocFormManager_Ofd::~MXDocFormManager_Ofd() = default;

bool MXDocFormManager_Ofd::loadTemplate(int n)
{
    MXDOC_DEBUG("loadTemplate", QStringLiteral("MXDocFormManager_Ofd loadTemplate(%1)").arg(n));
    MXDocEngineLocker locker(m_doc);
    if (m_form)
        close();
    zel_document_s *engine = engineDocument();
    m_form = engine ? zel_open_form_page(engine, n) : nullptr;
    if (!m_form)
        return false;
    // Only the handles now: a record's text is read when it is first asked
    // for, so that a reader that stops at its bound (a template of a
    // thousand records of half a megabyte) never has them all made text.
    const int count = zel_get_fields_count(m_form);
    for (int i = 0; i < count; ++i) {
        void *field = zel_get_field_string(m_form, i, nullptr);
        if (!field)
            break;
        m_fields.append(Field {field, QString(), false});
    }
    return true;
}

int MXDocFormManager_Ofd::getFieldCount()
{
    return m_fields.size();
}

void MXDocFormManager_Ofd::readAllFields()
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (!m_fields.at(i).read)
            getField(i);
    }
}

// Until the first change the list is the engine's, in its order: an unread
// record is read by its place.  Every change reads them all first.
QString MXDocFormManager_Ofd::getField(int index)
{
    if (index < 0 || index >= m_fields.size())
        return QString();
    Field &field = m_fields[index];
    if (!field.read && m_form) {
        MXDocEngineLocker locker(m_doc);
        char *text = nullptr;
        zel_get_field_string(m_form, index, &text);
        // A record whose bytes cannot be read keeps its place, empty.
        field.text = text ? QString::fromUtf8(text) : QString();
        zel_free(text);
    }
    field.read = true;
    return field.text;
}

bool MXDocFormManager_Ofd::changeField(int index, const QString &xml)
{
    MXDOC_DEBUG("changeField", QStringLiteral("MXDocFormManager_Ofd changeField(%1)").arg(index));
    MXDOC_DEBUG("changeField", QStringLiteral("MXDocFormManager_Ofd changeField content(%1)").arg(fieldForLog(xml)));
    // A null handle would make a new field: a row outside the list changes
    // nothing.
    if (!m_form || index < 0 || index >= m_fields.size())
        return false;
    readAllFields();
    MXDocEngineLocker locker(m_doc);
    void *field = zel_save_string2field(m_form, m_fields.at(index).handle, xml.toUtf8().constData());
    if (!field)
        return false;
    m_fields[index] = Field {field, xml, true};
    m_doc->changeDocStatus(true);
    return true;
}

bool MXDocFormManager_Ofd::addField(const QString &xml)
{
    MXDOC_DEBUG("addField", QStringLiteral("MXDocFormManager_Ofd addField content(%1)").arg(fieldForLog(xml)));
    void *field = nullptr;
    readAllFields();
    if (m_form) {
        MXDocEngineLocker locker(m_doc);
        field = zel_save_string2field(m_form, nullptr, xml.toUtf8().constData());
    }
    // Listed even when the engine refused it: the designer appends its item
    // in any case, and the two lists must stay parallel.
    m_fields.append(Field {field, xml, true});
    m_doc->changeDocStatus(true);
    return true;
}

bool MXDocFormManager_Ofd::deleteField(int index)
{
    MXDOC_DEBUG("deleteField", QStringLiteral("MXDocFormManager_Ofd deleteField(%1)").arg(index));
    const bool listed = index >= 0 && index < m_fields.size();
    readAllFields();
    if (m_form) {
        MXDocEngineLocker locker(m_doc);
        zel_remove_field(m_form, listed ? m_fields.at(index).handle : nullptr);
    }
    if (listed)
        m_fields.removeAt(index);
    m_doc->changeDocStatus(true);
    return true;
}

void MXDocFormManager_Ofd::close()
{
    MXDOC_DEBUG("close", QStringLiteral("MXDocFormManager_Ofd close()"));
    if (m_appearanceHidden)
        setAppearanceVisible(true);
    if (!m_form)
        return;
    MXDocEngineLocker locker(m_doc);
    m_fields.clear();
    zel_close_form_page(m_form);
    m_form = nullptr;
}
