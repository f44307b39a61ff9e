// Fakes of the document parts the navigation views read: bookmarks, an
// outline with its actions, templates and bodies, and page edits that are
// recorded.  They sit on the counting fake document.
#ifndef NAVIFAKES_H
#define NAVIFAKES_H

#include "fakedocument.h"

#include "MXDocActionManager.h"
#include "MXDocBookmarkManager.h"
#include "MXDocOutlineManager.h"
#include "MXDocViewScene.h"

#include <QHash>
#include <QPair>

namespace NaviFakes {

using MirvexTest::FakeDocumentPrivate;

// Gives navigation views a document whose contents a test sets up by hand. EditableDocument::adopt
// installs itself behind an MXDocument, and the managers here hold the bookmarks, outline nodes
// and actions that the test puts in. Page moves and deletions change no pages: they are logged and
// answered with a preset value. Layer visibility calls can be refused with one shared flag, and
// RecordingScene logs each action before the normal handling runs.
class FakeBookmark : public MXDocBookmark
{
public:
    FakeBookmark(MXDocument *doc, const QString &name, int page, QPoint pos, const QString &type = QString(),
                 float zoom = 0.0f, QPoint end = QPoint())
        : MXDocBookmark(doc)
    {
        m_name = name;
        m_pageNo = page;
        m_pagePos = pos;
        m_type = type;
        m_pageZoom = zoom;
        m_pageEndPos = end;
    }
    // The document refuses an empty name and a name another bookmark has.
    bool rename(QString name) override
    {
        // Without a document or a bookmark manager there is nothing to compare with, and only the
        // empty name is refused. The lookup makes no exception for the bookmark's own current
        // name.
        MXDocBookmarkManager *manager = m_document ? m_document->getBookMarkManager() : nullptr;
        if (name.isEmpty() || (manager && manager->getBookmarkByName(name)))
            return false;
        return MXDocBookmark::rename(name);
    }
    // Agrees without taking the bookmark out of the manager's list.
    bool remove() override { return true; }
};

class FakeBookmarkManager : public MXDocBookmarkManager
{
public:
    explicit FakeBookmarkManager(MXDocument *doc) : MXDocBookmarkManager(doc) {}
    // Pages count from 1, so page 0 is refused, as is a name already in use. A negative index
    // means the end: with three bookmarks, -1 inserts at 3. Other indexes are used as given and
    // must not exceed the list's size.
    MXDocBookmark *addBookmark(int index, int page, QString name, QPoint pos) override
    {
        if (getBookmarkByName(name) || page < 1)
            return nullptr;
        auto *mark = new FakeBookmark(m_doc, name, page, pos);
        m_bookmarks.insert(index < 0 ? m_bookmarks.size() : index, mark);
        return mark;
    }
    // Seeds a bookmark at the end without the checks of addBookmark, so a test can set up
    // duplicate names or odd pages.
    FakeBookmark *add(const QString &name, int page = 1, QPoint pos = QPoint(), const QString &type = QString(),
                      float zoom = 0.0f, QPoint end = QPoint())
    {
        auto *mark = new FakeBookmark(m_doc, name, page, pos, type, zoom, end);
        m_bookmarks.append(mark);
        return mark;
    }
};

class FakeOutline : public MXDocOutline
{
public:
    FakeOutline(MXDocument *doc, FakeOutline *parent, const QString &name, bool expanded = true, int page = 0,
                QPoint pos = QPoint())
        : MXDocOutline(doc, parent)
    {
        m_name = name;
        m_expanded = expanded;
        m_linkPageNo = page;
        m_linkPos = pos;
        // Creating a node already links it below its parent, so the order of construction is the
        // order of the children.
        if (parent)
            parent->m_children.append(this);
    }
    // Deep chains go leaf first: a nested destructor per level is no test
    // of the view.
    static void deleteTree(MXDocOutline *root)
    {
        // Lists the tree level by level while the list grows, so the size is read anew on each
        // turn. A root with a and b, and c below a, gives root, a, b, c; walking it backwards
        // deletes c, b, a, root, each child before its parent. The root must not be null.
        QVector<MXDocOutline *> order{root};
        for (int i = 0; i < order.size(); ++i)
            for (int c = 0; c < order.at(i)->childCount(); ++c)
                order.append(order.at(i)->child(c));
        for (int i = order.size() - 1; i >= 0; --i)
            delete order.at(i);
    }
};

class FakeOutlineManager : public MXDocOutlineManager
{
public:
    explicit FakeOutlineManager(MXDocument *doc) : MXDocOutlineManager(doc)
    {
        m_root = new FakeOutline(doc, nullptr, QStringLiteral("root"));
    }
    ~FakeOutlineManager() override
    {
        FakeOutline::deleteTree(m_root);
        // The base class destructor runs after this one and must not find a pointer to the freed
        // tree.
        m_root = nullptr;
    }
    FakeOutline *root() const { return static_cast<FakeOutline *>(m_root); }
};

class FakeActionManager : public MXDocActionManager
{
public:
    explicit FakeActionManager(MXDocument *doc) : MXDocActionManager(doc) {}
    bool hasAction(QPointF, int) override { return false; }
    QList<ActionInfo> getAction(QPointF, int) override { return {}; }
    QList<ActionInfo> getDocOpenAction() override { return {}; }
    QList<ActionInfo> getPageOpenAction(int) override { return {}; }
    // An outline node without an entry gets an empty list. Entries are keyed by the node's
    // address, not by its name.
    QList<ActionInfo> getOulineAction(MXDocOutline *outline) override { return actions.value(outline); }
    QHash<MXDocOutline *, QList<ActionInfo>> actions;
};

// The fake document with templates, bodies and page edits that are
// recorded (and answered as the test says).
class EditableDocument : public FakeDocumentPrivate
{
public:
    EditableDocument(MXDocument *doc, const QVector<QSize> &sizes) : FakeDocumentPrivate(doc, sizes) {}
    // Installs the fake in doc and returns it, so that the test can preset answers and read the
    // logs. The edit permission is granted here, for every document made this way.
    static EditableDocument *adopt(MXDocument &doc, const QVector<QSize> &sizes)
    {
        auto *fake = new EditableDocument(&doc, sizes);
        doc.adoptImplementationForTest(fake);
        fake->setProperty(QStringLiteral("PermsEdit"), true);
        return fake;
    }

    bool movePage(int from, int to) override
    {
        // The page order stays as it was even when the answer is true.
        moves.append({from, to});
        return answer;
    }
    bool deletePage(int page) override
    {
        deletes.append(page);
        return answer;
    }
    int getBackgroundTemplateCount() override { return backgrounds; }
    int getForegroundTemplateCount() override { return foregrounds; }
    bool setTemplateVisible(int index, bool visible, bool background) override
    {
        // Recorded even when the call is refused, unlike setBodyVisible, which leaves no trace of
        // a refused change.
        templateCalls.append({index, visible, background});
        return !refuseLayers;
    }
    // A page's body counts as visible until it is listed as hidden.
    bool getBodyVisible(int page) override { return !hiddenBodies.contains(page); }
    void setBodyVisible(int page, bool visible) override
    {
        if (refuseLayers)
            return;
        // Hiding the same page twice keeps a single entry, so the list can be compared directly
        // with the pages expected to be hidden.
        if (visible)
            hiddenBodies.removeAll(page);
        else if (!hiddenBodies.contains(page))
            hiddenBodies.append(page);
    }

    struct TemplateCall
    {
        int index;
        bool visible;
        bool background;
    };
    QList<QPair<int, int>> moves;
    QList<int> deletes;
    // False by default, so page moves and deletions are refused unless the test says otherwise.
    bool answer = false;
    int backgrounds = 0;
    int foregrounds = 0;
    QList<TemplateCall> templateCalls;
    QList<int> hiddenBodies;
    bool refuseLayers = false;
};

// A page view that records the actions handed to it.
class RecordingScene : public MXDocViewScene
{
public:
    void doAction(MXDocActionManager::ActionInfo action) override
    {
        // Recorded first and then carried out as usual, so a test can check both the action and
        // its effect on the view.
        actions.append(action);
        MXDocViewScene::doAction(action);
    }
    QList<MXDocActionManager::ActionInfo> actions;
};

} // namespace NaviFakes

#endif // NAVIFAKES_H
