// Helpers of the document-frame tests: a frame that records what it is
// asked (ribbon refreshes, writes) and refreshes its print control from the
// document's permission as a document window does, and a fake document
// shown in such a frame with a page view.
#ifndef FRAMETEST_H
#define FRAMETEST_H

#include "fakedocument.h"

#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXFixedChildFrame.h"
#include "MXPanel.h"

#include <QList>
#include <QStringList>

#include <memory>

namespace FrameTest {

using MirvexTest::FakeDocumentPrivate;

class TestDocFrame : public MXFixedChildFrame
{
public:
    explicit TestDocFrame(MXMainWindow *window = nullptr, bool myCloudFile = false)
        : MXFixedChildFrame(window, myCloudFile)
    {
    }

    // A window's refresh of its permission-dependent controls: the print
    // control follows the document's "PermsPrint".
    void updateRibbons(int mask) override
    {
        masks << mask;
        if (!(mask & RibbonPerms) || !getDoc())
            return;
        // A document reads it as a boolean; the fake keeps the "1,n" text
        // it was given.
        const QVariant perms = getDoc()->getDocProperty(QStringLiteral("PermsPrint"), -1);
        const bool allowed = perms.userType() == QMetaType::Bool ? perms.toBool()
                                                                 : !perms.toString().startsWith(QLatin1Char('0'));
        updateControlProp(QStringLiteral("print_button"), QStringLiteral("enabled_perms"), allowed,
            QStringLiteral("enabled"));
    }
    bool saveFile(const QString &path) override
    {
        saved << path;
        return saveAnswer;
    }

    using MXFixedChildFrame::getDocChanged;
    using MXFixedChildFrame::isSavingAs;
    using MXFixedChildFrame::setDocChanged;
    using MXFixedChildFrame::setNaviPanel;
    using MXFixedChildFrame::setRibbonBar;
    using MXFixedChildFrame::setView;
    using MXFixedChildFrame::updateControlProp;

    QList<int> masks;
    QStringList saved;
    bool saveAnswer = true;
};

// A navigation panel that counts its refreshes.
class CountingPanel : public MXPanel
{
public:
    CountingPanel()
        : MXPanel(QStringLiteral("panel"))
    {
    }
    void OnUpdateContent() override { ++updates; }
    int updates = 0;
};

// A fake document of `pages` pages adopted by a frame that shows it in a
// page view (not shown on screen unless the test shows it).  The frame goes
// first, its view with it, then the document.
struct FramedFake
{
    MXDocument doc;
    FakeDocumentPrivate *fake = nullptr;
    std::unique_ptr<TestDocFrame> frame;
    MXDocViewScene *view = nullptr;

    explicit FramedFake(int pages, QSize size = QSize(794, 1123), bool myCloudFile = false)
    {
        fake = FakeDocumentPrivate::adopt(doc, pages, size);
        frame.reset(new TestDocFrame(nullptr, myCloudFile));
        frame->loadCloudFile(&doc);
        view = new MXDocViewScene(frame.get());
        frame->setView(view);
        frame->setCentralWidget(view);
    }
    // Drives the view as a document window does after loading.
    void startView()
    {
        view->loadDoc(&doc);
        view->changeReadMode(0);
        view->changeZoomMode(4);
        view->initFinished();
    }
};

} // namespace FrameTest

#endif // FRAMETEST_H
