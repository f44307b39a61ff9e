// Editors of the preview table's value column, by the row's field type:
// a line for text, a number box for numbers, a date editor, true/false for
// check boxes, and for pictures, QR codes and embedded documents a line
// with a button that chooses a file (or, for a generated QR code, asks for
// its text).  Values of files are the Base64 of their bytes.
#ifndef FIELDDATADELEGATE_H
#define FIELDDATADELEGATE_H

#include <QStyledItemDelegate>

class FieldDataDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // Largest file an embedded-document value holds.
    static constexpr qint64 maxDocumentBytes = 64LL * 1024 * 1024;

    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The value a chosen file gives a field of the type: a picture as the
    // Base64 of its PNG form, an embedded document as the Base64 of its
    // bytes; "" when it cannot be read (or is too large).
    static QString fileValue(int typeId, const QString &path);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private slots:
    void onSelectBtnClicked();
    void onDataBtnClicked();
};

#endif // FIELDDATADELEGATE_H
