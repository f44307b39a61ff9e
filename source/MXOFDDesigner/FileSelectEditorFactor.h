// The editor of a picture value in a field's sheet: a line edit and a
// "选择" button.  Only the button changes the value: the chosen picture
// file is stored as the Base64 text of its PNG re-encoding, whatever its
// own format; the line edit shows that text and is not tied to the value.
#ifndef FILESELECTEDITORFACTOR_H
#define FILESELECTEDITORFACTOR_H

#include "QtEditorFactories.h"

class FileSelectEditorFactor : public QtLineEditFactory
{
    Q_OBJECT
public:
    explicit FileSelectEditorFactor(QObject *parent = nullptr)
        : QtLineEditFactory(parent)
    {
    }

    // The Base64 text of `path`'s picture written as PNG; empty for a file
    // that is no picture.
    static QString pictureValueOf(const QString &path);

private slots:
    void onSelectBtnClicked();

protected:
    QWidget *createEditor(QtStringPropertyManager *manager, QtProperty *property, QWidget *parent) override;
    void updateEditor(QtStringPropertyManager *manager, QtProperty *property, QWidget *editor) override;

private:
    // The manager and the entry of the editor made last.
    QtStringPropertyManager *m_manager = nullptr;
    QtProperty *m_property = nullptr;
};

#endif // FILESELECTEDITORFACTOR_H
