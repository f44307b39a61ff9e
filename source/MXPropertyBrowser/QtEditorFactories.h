// The editor factories of the sheets.  Line edits, spin boxes and
// date-time edits commit their text with the manager's setValue on Enter
// or when they lose the focus; check boxes and drop-downs commit at once;
// font and colour entries open the toolkit's dialog from a button.
// createEditor is protected and virtual so that a sheet can make its own
// editor for one manager (a file chooser over a string manager, say).
#ifndef QTEDITORFACTORIES_H
#define QTEDITORFACTORIES_H

#include "QtAbstractEditorFactory.h"
#include "QtCompoundPropertyManagers.h"
#include "QtPropertyManagers.h"

class MXPROPERTYBROWSER_EXPORT QtCheckBoxFactory : public QtAbstractEditorFactory<QtBoolPropertyManager>
{
    Q_OBJECT
public:
    using QtAbstractEditorFactory::QtAbstractEditorFactory;
protected:
    QWidget *createEditor(QtBoolPropertyManager *manager, QtProperty *property, QWidget *parent) override;
    void updateEditor(QtBoolPropertyManager *manager, QtProperty *property, QWidget *editor) override;
};

class MXPROPERTYBROWSER_EXPORT QtSpinBoxFactory : public QtAbstractEditorFactory<QtIntPropertyManager>
{
    Q_OBJECT
public:
    using QtAbstractEditorFactory::QtAbstractEditorFactory;
protected:
    QWidget *createEditor(QtIntPropertyManager *manager, QtProperty *property, QWidget *parent) override;
    void updateEditor(QtIntPropertyManager *manager, QtProperty *property, QWidget *editor) override;
};

class MXPROPERTYBROWSER_EXPORT QtDoubleSpinBoxFactory : public QtAbstractEditorFactory<QtDoublePropertyManager>
{
    Q_OBJECT
public:
    using QtAbstractEditorFactory::QtAbstractEditorFactory;
protected:
    QWidget *createEditor(QtDoublePropertyManager *manager, QtProperty *property, QWidget *parent) override;
    void updateEditor(QtDoublePropertyManager *manager, QtProperty *property, QWidget *editor) override;
};

class MXPROPERTYBROWSER_EXPORT QtLineEditFactory : public QtAbstractEditorFactory<QtStringPropertyManager>
{
    Q_OBJECT
public:
    using QtAbstractEditorFactory::QtAbstractEditorFactory;
protected:
    QWidget *createEditor(QtStringPropertyManager *manager, QtProperty *property, QWidget *parent) override;
    void updateEditor(QtStringPropertyManager *manager, QtProperty *property, QWidget *editor) override;
};

class MXPROPERTYBROWSER_EXPORT QtEnumEditorFactory : public QtAbstractEditorFactory<QtEnumPropertyManager>
{
    Q_OBJECT
public:
    using QtAbstractEditorFactory::QtAbstractEditorFactory;
protected:
    QWidget *createEditor(QtEnumPropertyManager *manager, QtProperty *property, QWidget *parent) override;
    void updateEditor(QtEnumPropertyManager *manager, QtProperty *property, QWidget *editor) override;
};

class MXPROPERTYBROWSER_EXPORT QtDateTimeEditFactory : public QtAbstractEditorFactory<QtDateTimePropertyManager>
{
    Q_OBJECT
public:
    using QtAbstractEditorFactory::QtAbstractEditorFactory;
protected:
    QWidget *createEditor(QtDateTimePropertyManager *manager, QtProperty *property, QWidget *parent) override;
    void updateEditor(QtDateTimePropertyManager *manager, QtProperty *property, QWidget *editor) override;
};

class MXPROPERTYBROWSER_EXPORT QtFontEditorFactory : public QtAbstractEditorFactory<QtFontPropertyManager>
{
    Q_OBJECT
public:
    using QtAbstractEditorFactory::QtAbstractEditorFactory;
protected:
    QWidget *createEditor(QtFontPropertyManager *manager, QtProperty *property, QWidget *parent) override;
    void updateEditor(QtFontPropertyManager *manager, QtProperty *property, QWidget *editor) override;
};

class MXPROPERTYBROWSER_EXPORT QtColorEditorFactory : public QtAbstractEditorFactory<QtColorPropertyManager>
{
    Q_OBJECT
public:
    using QtAbstractEditorFactory::QtAbstractEditorFactory;
protected:
    QWidget *createEditor(QtColorPropertyManager *manager, QtProperty *property, QWidget *parent) override;
    void updateEditor(QtColorPropertyManager *manager, QtProperty *property, QWidget *editor) override;
};

#endif // QTEDITORFACTORIES_H
