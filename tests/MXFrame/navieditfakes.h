// Fakes of the document parts the editing navigation views change: a
// semantic tree whose nodes record their links and refuse names with "/",
// and an attachment store whose files live in a temporary folder.
#ifndef NAVIEDITFAKES_H
#define NAVIEDITFAKES_H

#include "MXDocAttachedManager.h"
#include "MXDocCustomTag.h"
#include "MXDocCustomTagManager.h"
#include "MXDocDefine.h"
#include "MXDocTempFiles.h"
#include "navifakes.h"
#include "viewtest.h"

#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QVector>

namespace NaviEditFakes {

// Lets a test drive the editing views against documents held in memory. The tag and attachment
// managers do their edits on plain lists and answer with flags the test sets beforehand, while
// most calls also log their arguments for the test to read afterwards. ViewFixture ties it
// together: it puts both managers into a fake document before a page view loads it, so the view
// works with the fakes from its first load on.
struct Relocation
{
    int page;
    int textRef;
    bool append;
    bool operator==(const Relocation &o) const
    {
        return page == o.page && textRef == o.textRef && append == o.append;
    }
};

class FakeTag : public MXDocCustomTag
{
public:
    FakeTag(MXDocument *doc, MXDocCustomTag *parent, const QString &name, int page = 0,
        QPoint pos = QPoint())
        : MXDocCustomTag(doc, parent)
    {
        m_name = name;
        m_linkPageNo = page;
        m_linkPos = pos;
    }
    // Builds a node without a document and hangs it at the end of the parent's children. The name
    // is not checked here, so a test can seed names that addDown would refuse.
    static FakeTag *under(
        MXDocCustomTag *parent, const QString &name, int page = 0, QPoint pos = QPoint())
    {
        auto *tag = new FakeTag(nullptr, parent, name, page, pos);
        parent->children().append(tag);
        return tag;
    }

    // Nothing to read: the tree is whatever the test and the edits have built.
    void loadTag() override { }
    MXDocCustomTag *addPrev(const QString &name) override { return sibling(name, 0); }
    MXDocCustomTag *addNext(const QString &name) override { return sibling(name, 1); }
    MXDocCustomTag *addDown(QString name) override
    {
        return refused(name) ? nullptr : under(this, name);
    }
    // Every call is recorded and succeeds. Only a call without append moves the tag's own link, to
    // the given page and the fixed point (10, 20), which is also the top left corner of the boxes
    // getTextInfo hands out.
    bool relocate(int page, int textRef, bool append) override
    {
        relocations.append({page, textRef, append});
        if (!append) {
            m_linkPageNo = page;
            m_linkPos = QPoint(10, 20);
        }
        return true;
    }
    bool remove() override
    {
        // The root has no parent and so cannot be removed.
        if (!m_parent)
            return false;
        m_parent->removeAt(getIndex());
        return true;
    }
    // One glyph box per linked piece.
    MXTextInfo *getTextInfo() override
    {
        // Stays null when nothing was linked. Two relocations to pages 2 and 3 give a chain of two
        // boxes with the same rectangle, told apart by their page alone.
        MXTextInfo *chain = nullptr;
        for (const Relocation &r : relocations) {
            auto *glyph = new MXTextInfo;
            glyph->pageNo = r.page;
            glyph->textRef = -1;
            glyph->character = -1;
            glyph->rect = QRectF(10, 20, 30, 10);
            chain = MXTextInfo::append(chain, glyph);
        }
        return chain;
    }

    QVector<Relocation> relocations;

private:
    static bool refused(const QString &name)
    {
        return name.isEmpty() || name.contains(QLatin1Char('/'));
    }
    // Offset 0 takes this tag's own place and pushes it down, offset 1 goes right behind it. With
    // children A and B, B has index 1: addPrev inserts at 1 and gives A, new, B, while addNext
    // inserts at 2 and gives A, B, new. The root has no siblings, so it gets null.
    MXDocCustomTag *sibling(const QString &name, int offset)
    {
        if (!m_parent || refused(name))
            return nullptr;
        auto *tag = new FakeTag(nullptr, m_parent, name);
        m_parent->children().insert(getIndex() + offset, tag);
        return tag;
    }
};

class FakeTagManager : public MXDocCustomTagManager
{
public:
    explicit FakeTagManager(MXDocument *doc)
        : MXDocCustomTagManager(doc)
    {
        m_root = new FakeTag(doc, nullptr, {});
    }
    ~FakeTagManager() override { delete m_root; }
    FakeTag *root() const { return static_cast<FakeTag *>(m_root); }

    // Writes no file; the path is only noted and the preset answer returned.
    bool exportCustomTagToXml(QString path) override
    {
        exported << path;
        return exportAnswer;
    }
    // Replaces the tree by `replacement` (names of new top-level nodes).
    bool importCustomTagFromXml(QString path) override
    {
        // Noted before the answer is looked at, so a refused import shows up too, though it leaves
        // the tree as it was.
        imported << path;
        if (!importAnswer)
            return false;
        // Frees the old top-level nodes, so pointers kept to them from before the import are no
        // longer valid. The list still holds the freed pointers until it is cleared.
        qDeleteAll(root()->children());
        root()->children().clear();
        for (const QString &name : replacement)
            FakeTag::under(m_root, name);
        return true;
    }

    QStringList exported;
    QStringList imported;
    bool importAnswer = true;
    bool exportAnswer = true;
    // When left empty, a successful import leaves a bare root.
    QStringList replacement;
};

// Attachments as plain files in `store`: the manager's order is the list's.
// openAttached writes the copy through MXDocTempFiles, as the real one
// does; a name equal to a listed one in any case replaces it.
class FakeAttachedManager : public MXDocAttachedManager
{
public:
    struct Entry
    {
        QString name;
        QByteArray bytes;
        bool visible = true;
        QString usage;
    };

    explicit FakeAttachedManager(MXDocument *doc)
        : MXDocAttachedManager(doc)
    {
    }

    int getAttachedCount() override { return entries.size(); }
    MXAttachedInfo getAttachInfo(int index) override
    {
        MXAttachedInfo info;
        // A bad index gives a default info rather than an error.
        if (index < 0 || index >= entries.size())
            return info;
        const Entry &e = entries.at(index);
        info.name = e.name;
        info.size = QStringLiteral("%1 B").arg(e.bytes.size());
        info.usage = e.usage;
        info.visible = e.visible;
        return info;
    }
    QString openAttached(int index) override
    {
        // Logged before the range check, so a test also sees calls with a bad index, which are
        // answered with an empty path.
        opened << index;
        if (index < 0 || index >= entries.size())
            return QString();
        return MXDocTempFiles::store(entries.at(index).name, entries.at(index).bytes);
    }
    bool addAttached(const QString &path) override
    {
        QFile file(path);
        if (!addAnswer || !file.open(QIODevice::ReadOnly))
            return false;
        Entry entry {QFileInfo(path).fileName(), file.readAll(), true, QStringLiteral("added")};
        // A replaced entry keeps its place, its visibility and the spelling of its name: adding
        // "A.TXT" over "a.txt" leaves "a.txt" with the new bytes, and the count does not grow.
        for (Entry &e : entries) {
            if (e.name.compare(entry.name, Qt::CaseInsensitive) == 0) {
                e.bytes = entry.bytes;
                e.usage = QStringLiteral("replaced");
                return true;
            }
        }
        entries.append(entry);
        return true;
    }
    bool deleteAttached(int index) override
    {
        deleted << index;
        // With deleteAnswer off the entry stays, but the index has already been logged.
        if (!deleteAnswer || index < 0 || index >= entries.size())
            return false;
        entries.removeAt(index);
        return true;
    }
    bool exportAttached(int index, const QString &path) override
    {
        exportedIndexes << index;
        QFile file(path);
        // The range is tested before the file is opened, so a bad index neither creates nor
        // empties the target. An empty attachment still succeeds, as 0 bytes written equals its
        // size.
        return index >= 0 && index < entries.size() && file.open(QIODevice::WriteOnly)
            && file.write(entries.at(index).bytes) == entries.at(index).bytes.size();
    }

    QList<Entry> entries;
    bool addAnswer = true;
    bool deleteAnswer = true;
    QList<int> opened;
    QList<int> deleted;
    QList<int> exportedIndexes;
};

// A fake document of a few pages shown in a page view, with fake tag and
// attachment stores, editable and exportable.
struct ViewFixture
{
    MXDocument doc;
    NaviFakes::EditableDocument *fake = nullptr;
    std::unique_ptr<NaviFakes::RecordingScene> view;
    FakeTagManager *tags = nullptr;
    FakeAttachedManager *attached = nullptr;

    explicit ViewFixture(int pages = 3)
    {
        // The document takes over this fake in place of its own implementation; adopt also grants
        // the edit permission, and the export permission is added next.
        fake = NaviFakes::EditableDocument::adopt(doc, QVector<QSize>(pages, QSize(600, 800)));
        fake->setProperty(QStringLiteral("PermsExport"), true);
        tags = new FakeTagManager(&doc);
        fake->m_customTagManager = tags;
        attached = new FakeAttachedManager(&doc);
        fake->m_attachedManager = attached;
        view.reset(new NaviFakes::RecordingScene);
        view->show();
        ViewTest::setViewportSize(*view, QSize(800, 600));
        view->loadDoc(&doc);
        view->changeReadMode(0);
        view->changeZoomMode(4);
        view->initFinished();
    }
    ~ViewFixture()
    {
        fake->release();
        // The view goes while doc still exists, since doc is a member and is destroyed only after
        // this body.
        view.reset();
    }
};

} // namespace NaviEditFakes

#endif // NAVIEDITFAKES_H
