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

class FieldItem;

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

    // DataRef and value of every row, in row order.
    QList<QPair<QString, QString>> rows() const;
    void fillFromFields(const QList<FieldItem *> &topLevelFields);

private:
    FieldItem *fieldAt(int row) const;
    void take(FieldItem *field);

    QMap<FieldItem *, QString> m_values;
    QMap<QString, FieldItem *> m_names;
};

#endif // FIELDDATALISTMODEL_H
