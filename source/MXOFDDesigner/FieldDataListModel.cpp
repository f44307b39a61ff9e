/*
 * Builds a two-column table from the template's fields and turns the edited values back into the
 * form the data document takes. fillFromFields() passes each candidate to take(), which fills two
 * maps: DataRef to field, which fixes the rows and their order, and field to shown text, which
 * setData() changes. Edits stay in that second map and are not written to the fields. Both maps
 * hold plain field pointers that are followed on later calls, so the fields must outlive the model
 * or the model be refilled first.
 */
#include "FieldDataListModel.h"

#include "FieldItem.h"
#include "FieldQrCode.h"

#include <QBuffer>
#include <QDateTime>
#include <QDomDocument>
#include <QImageReader>

FieldDataListModel::FieldDataListModel(const QList<FieldItem *> &topLevelFields, QObject *parent)
    : QAbstractTableModel(parent)
{
    fillFromFields(topLevelFields);
}

void FieldDataListModel::take(FieldItem *field)
{
    const QString dataRef = field->property(QStringLiteral("DataRef")).toString();
    // The first field with a DataRef gets the row; a later one with the same name is dropped here,
    // its own value with it. A field without a DataRef has no row.
    if (dataRef.isEmpty() || m_names.contains(dataRef))
        return;
    const QVariant value = field->property(QStringLiteral("Value"));
    QString shown = field->typeId() == 2 ? value.toDateTime().toString(dateForm()) : value.toString();
    // Such a field stores Base64 while the table shows plain text: "QUI=" is shown as "AB", and
    // rows() encodes it again.
    if (takesText(field))
        shown = QString::fromUtf8(QByteArray::fromBase64(shown.toLatin1()));
    m_values.insert(field, shown);
    m_names.insert(dataRef, field);
}

void FieldDataListModel::fillFromFields(const QList<FieldItem *> &topLevelFields)
{
    beginResetModel();
    m_values.clear();
    m_names.clear();
    for (FieldItem *field : topLevelFields) {
        const QList<FieldItem *> members = field->members();
        for (FieldItem *member : members)
            take(member);
        // A group with members is listed through them alone, whatever its own DataRef. Type 4 is
        // left out only at the top level: a member of that type still gets a row.
        if (members.isEmpty() && field->typeId() != 4)
            take(field);
    }
    endResetModel();
}

FieldItem *FieldDataListModel::fieldAt(int row) const
{
    if (row < 0 || row >= m_names.size())
        return nullptr;
    // Row n is the n-th DataRef in the map's key order, so rows are sorted by name and not by
    // place in the template. The walk is linear in the row number.
    return std::next(m_names.constBegin(), row).value();
}

int FieldDataListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_names.size();
}

int FieldDataListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant FieldDataListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() > 1)
        return QVariant();
    FieldItem *field = fieldAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (!field)
            return QVariant();
        return index.column() == 0 ? field->property(QStringLiteral("DataRef")).toString() : m_values.value(field);
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case TypeRole:
        // For a row without a field the answer 9 matches no case of
        // FieldDataDelegate::createEditor(), so no editor opens.
        return field ? field->typeId() : 9;
    case GeneratorRole:
        return field && field->typeId() == 6 ? field->property(QStringLiteral("Generator")).toInt() : 9;
    default:
        return QVariant();
    }
}

bool FieldDataListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    FieldItem *field = index.isValid() ? fieldAt(index.row()) : nullptr;
    // FieldDataDelegate::setModelData() commits under DisplayRole, so that role has to be accepted
    // beside the usual EditRole.
    if (!field || index.column() != 1 || (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    QString text = value.toString();
    if (field->typeId() == 2) {
        // A text in another form gets a second chance through QVariant's own conversion, so
        // "2024-05-01T10:00:00" is kept as "2024-05-01 10:00:00". What neither can read becomes an
        // empty value, not an error.
        const QDateTime when = QDateTime::fromString(text, dateForm());
        text = (when.isValid() ? when : value.toDateTime()).toString(dateForm());
    }
    m_values.insert(field, text);
    emit dataChanged(index, index, {role});
    return true;
}

QVariant FieldDataListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 1)
        return QVariant();
    return section == 0 ? QStringLiteral("DataRef") : QStringLiteral("DataRef数据");
}

Qt::ItemFlags FieldDataListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return index.column() == 1 ? flags | Qt::ItemIsEditable : flags;
}

// take() decodes and rows() encodes by this one test, so a field must answer alike in both or its
// value changes form. Null gives false, which codesTooLong() needs for tags that have no row.
bool FieldDataListModel::takesText(const FieldItem *field)
{
    return field && field->typeId() == 6 && field->property(QStringLiteral("Generator")).toInt() != 0;
}

QList<QPair<QString, QString>> FieldDataListModel::rows() const
{
    QList<QPair<QString, QString>> out;
    for (auto it = m_names.constBegin(); it != m_names.constEnd(); ++it) {
        QString value = m_values.value(it.value());
        if (takesText(it.value()))
            value = QString::fromLatin1(value.toUtf8().toBase64());
        out.append({it.key(), value});
    }
    return out;
}

QStringList FieldDataListModel::codesTooLong(const QDomDocument &data) const
{
    QStringList names;
    const QDomElement root = data.documentElement();
    for (QDomElement page = root.firstChildElement(); !page.isNull(); page = page.nextSiblingElement()) {
        for (QDomElement e = page.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            // A tag may occur on several pages; it is named once, at the first value found too
            // long.
            if (!takesText(m_names.value(e.tagName())) || names.contains(e.tagName()))
                continue;
            // Base64 of at most the code's bytes needs no decoding to be
            // known to fit.
            const QString value = e.text().trimmed();
            if (value.size() > (FieldQrCode::maxBytes + 2) / 3 * 4
                && QByteArray::fromBase64(value.toLatin1()).size() > FieldQrCode::maxBytes)
                names << e.tagName();
        }
    }
    return names;
}

QString FieldDataListModel::dateForm()
{
    return QStringLiteral("yyyy-MM-dd hh:mm:ss");
}

bool FieldDataListModel::isPicture(const QString &value)
{
    // Strict decoding stops at the first character outside Base64, where the default would skip it
    // and might still yield bytes.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(value.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The Latin-1 and UTF-8 forms are equal only for pure ASCII text.
    if (!decoded || decoded.decoded.isEmpty() || value.trimmed().toLatin1() != value.trimmed().toUtf8())
        return false;
    QByteArray bytes = decoded.decoded;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Asks for the format and the size without decoding the whole picture, so damage further on in
    // the data is not noticed.
    return reader.canRead() && reader.size().isValid();
}

QString FieldDataListModel::firstNonPicture() const
{
    for (auto it = m_names.constBegin(); it != m_names.constEnd(); ++it) {
        const int type = it.value()->typeId();
        // A type 6 field counts as a picture only when its Generator is 0; otherwise its row holds
        // text, which is not checked here.
        const bool picture = type == 3 || (type == 6 && !takesText(it.value()));
        const QString value = m_values.value(it.value());
        if (picture && !value.trimmed().isEmpty() && !isPicture(value))
            return it.key();
    }
    return QString();
}
