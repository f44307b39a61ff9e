// The rows of the field list: the canvas's top-level fields, and below a
// group its members, read from the canvas each time they are asked for.
// Column 0 shows the ID ("Group_" and the ID for a group), column 1 the
// kind with the value or data reference, or what is wrong with it.
//
// The canvas brackets every change of its lists (listsAboutToChange,
// listsChanged); the model resets around it, so no view ever sees rows
// that the canvas no longer has.
#ifndef FIELDLISTMODEL_H
#define FIELDLISTMODEL_H

#include <QAbstractItemModel>
#include <QPixmap>
#include <QPointer>

class FieldItem;
class TemplateDesignScene;

class FieldListModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit FieldListModel(TemplateDesignScene *canvas);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The field a valid index stands for, or null.
    static FieldItem *fieldOf(const QModelIndex &index);
    // The index of the field's row in `column`; invalid when the canvas
    // does not list it.
    QModelIndex indexOf(FieldItem *field, int column) const;

private slots:
    void fieldDataChange(FieldItem *item);

private:
    QString describe(FieldItem *field) const;
    QPixmap warningPicture() const;

    QPointer<TemplateDesignScene> m_canvas;
    mutable QPixmap m_warning;
    bool m_resetting = false;
};

#endif // FIELDLISTMODEL_H
