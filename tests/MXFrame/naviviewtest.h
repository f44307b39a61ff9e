// Helpers of the navigation view tests: the rows of a tree, whether the
// thumbnail rows in view have their pictures, a pointer moved over the
// thumbnail list, and whether a tool button's picture fits its padding.
#ifndef NAVIVIEWTEST_H
#define NAVIVIEWTEST_H

#include "viewtest.h"

#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXListWidget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QListWidgetItem>
#include <QMouseEvent>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTreeWidget>

namespace NaviViewTest {

// Empty when the button's whole picture lies inside its padding; else
// what is cut.
inline QString pictureCut(QAbstractButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    if (contents.width() >= button->iconSize().width() && contents.height() >= button->iconSize().height())
        return QString();
    return QStringLiteral("%1: a %2 px picture in %3 px")
        .arg(button->toolTip())
        .arg(button->iconSize().width())
        .arg(contents.width());
}

inline QStringList rowTexts(QTreeWidget *tree)
{
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(0);
    return texts;
}

inline bool visibleIconsFilled(MXListWidget *list)
{
    for (QListWidgetItem *item : list->getVItems())
        if (item->icon().isNull())
            return false;
    return !list->getVItems().isEmpty();
}

// Every row that lies in the list's viewport has its picture: what a
// person sees, whatever the list holds as its rows in view.
inline bool shownRowsFilled(MXListWidget *list)
{
    const QRect area = list->viewport()->rect();
    int shown = 0;
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem *item = list->item(row);
        if (!list->visualItemRect(item).intersects(area))
            continue;
        ++shown;
        if (item->icon().isNull())
            return false;
    }
    return shown > 0;
}

inline void moveOver(MXListWidget *list, QPoint pos)
{
    QMouseEvent move(QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &move);
}

// A real document shown in a page view of 900 x 700, one page after the
// other at zoom mode 4.
struct ShownDocument
{
    MXDocument doc;
    MXDocViewScene view;

    bool open(const QString &path)
    {
        if (!doc.open(path))
            return false;
        view.show();
        ViewTest::setViewportSize(view, QSize(900, 700));
        view.loadDoc(&doc);
        view.changeReadMode(0);
        view.changeZoomMode(4);
        view.initFinished();
        return true;
    }
};

// Puts a desktop opener "xdg-open" first on PATH that only writes down its
// arguments (their count, then one a line) into the file returned; the
// private folder of opened files goes below `folder` too.  Empty when the
// stub could not be written.
inline QString installOpenerStub(const QString &folder)
{
    qputenv("XDG_CACHE_HOME", QFile::encodeName(folder + QStringLiteral("/cache")));
    const QString bin = folder + QStringLiteral("/bin");
    const QString log = folder + QStringLiteral("/opened.txt");
    QFile stub(bin + QStringLiteral("/xdg-open"));
    if (!QDir().mkpath(bin) || !stub.open(QIODevice::WriteOnly))
        return QString();
    stub.write("#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \""
               + QFile::encodeName(log) + "\"\n");
    stub.close();
    if (!stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return QString();
    qputenv("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));
    return log;
}

// Saves a picture of the widget as test-shots/NAME.png beside the tests'
// folder, for a person to look at.
inline void saveViewShot(QWidget &widget, const QString &name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-shots");
    QDir().mkpath(folder);
    widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace NaviViewTest

#endif // NAVIVIEWTEST_H
