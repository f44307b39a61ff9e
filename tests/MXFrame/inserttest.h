// Fixtures of the page insertion and link dialogs' tests: a main frame
// whose active window shows a fake document, typing into a field as a
// user does, and running a step whose dialog a callback drives.
#ifndef INSERTTEST_H
#define INSERTTEST_H

#include "boxanswer.h"
#include "fakedocument.h"
#include "mainframetest.h"

#include "MXDocument.h"
#include "MXFixedChildFrame.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <functional>
#include <memory>

namespace InsertTest {

// The frame with one document window over a fake document of `pages`
// pages whose default page size is `defaultSize` (page pixels).  The
// document outlives the frame.
struct FakeWindow
{
    MXDocument doc;
    MirvexTest::FakeDocumentPrivate *fake = nullptr;
    MainFrameTest::FrameWindow shown;
    MXFixedChildFrame *window = nullptr;

    explicit FakeWindow(int pages, QSize defaultSize = QSize(794, 1123))
    {
        fake = new MirvexTest::FakeDocumentPrivate(&doc, QVector<QSize>(pages, defaultSize), defaultSize);
        doc.adoptImplementationForTest(fake);
        window = new MXFixedChildFrame(shown.frame, false);
        window->loadCloudFile(&doc);
        shown.frame->addChildFrame(window, true);
    }
    MXFrame *frame() const { return shown.frame; }
};

// Replaces a field's text by typing `text` into it (the validator has its
// say on every key).
inline void retype(QLineEdit *field, const QString &text)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

// Runs `act` on the first modal dialog of that class once it is up.
template <class Dialog> void onDialog(std::function<void(Dialog *)> act)
{
    MainFrameTest::whenShown<Dialog>(&QApplication::activeModalWidget, act);
}

// The next file chooser picks `path`, or is cancelled for an empty one.
inline void chooseNextFile(const QString &path)
{
    MainFrameTest::onFileDialog([path](QFileDialog *chooser) {
        if (path.isEmpty()) {
            chooser->reject();
            return;
        }
        chooser->selectFile(path);
        QMetaObject::invokeMethod(chooser, "accept");
    });
}

// A click on a radio button's mark, where a user clicks it.
inline void pick(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
}

inline void click(QWidget *dialog, const char *name)
{
    auto *button = dialog->findChild<QPushButton *>(QLatin1String(name));
    QVERIFY2(button, name);
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace InsertTest

#endif // INSERTTEST_H
