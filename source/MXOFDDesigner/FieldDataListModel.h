// The preview's table: one row per DataRef of the template's fields (the
// first field met with a name represents it; groups by their members;
// top-level seals not listed), column 0 the DataRef, column 1 the value to
// fill in.
#ifndef FIELDDATALISTMODEL_H
#define FIELDDATALISTMODEL_H

#include <QAbstractTableModel>
#include <QList>
#include <QMap>
#include <QPair>
#include <QStringList>

class FieldItem;
class QDomDocument;

class FieldDataListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Roles { TypeRole = Qt::UserRole + 1, GeneratorRole = Qt::UserRole + 2 };

    FieldDataListModel(const QList<FieldItem *> &topLevelFields, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // DataRef and value of every row, in row order, as the data document
    // holds them: a QR code made from data takes the Base64 of the text
    // the table shows.
    QList<QPair<QString, QString>> rows() const;
    // The DataRef of the first row of a picture field whose value is no
    // picture; empty when every one is a picture or empty.
    QString firstNonPicture() const;
    // The DataRefs, in the data document's order, of the QR codes made from
    // text whose value there (Base64) is more than a code holds.
    QStringList codesTooLong(const QDomDocument &data) const;
    // Whether a value is the Base64 of a picture the toolkit reads.
    static bool isPicture(const QString &value);
    // How a date field's value is written in the list and read back by its
    // editor.
    static QString dateForm();
    void fillFromFields(const QList<FieldItem *> &topLevelFields);

private:
    FieldItem *fieldAt(int row) const;
    // A QR code field that makes its code from text: its row holds the
    // text itself.
    static bool takesText(const FieldItem *field);
    void take(FieldItem *field);

    QMap<FieldItem *, QString> m_values;
    QMap<QString, FieldItem *> m_names;
};

#endif // FIELDDATALISTMODEL_H
