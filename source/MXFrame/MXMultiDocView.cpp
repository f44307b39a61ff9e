/*
 * Lists the documents inside one file, with their versions below them, and turns a double-clicked
 * row back into an address for the main frame. The rows store no address: referenceOf() works it
 * out from a row's position in the tree. The order of the rows must therefore stay that of the
 * document numbers and version lists read in onUpdateContent(); sorting or filtering the tree
 * would open the wrong document.
 */
#include "MXMultiDocView.h"

#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXFixedChildFrame.h"
#include "MXFixedDocViewScene.h"
#include "MXFrame.h"
#include "MXFrameLog_p.h"
#include "MXNaviPanel.h"
#include "MXTreeWidget.h"

#include <QLabel>
#include <QTreeWidgetItem>

namespace {

// Registers the view as number 7 during static initialization.
const bool kMultiDocViewRegistered = (MXNaviPanel::registerView(
                             7, [](MXDocViewScene *scene) { return new MXMultiDocView(scene); }),
    true);

const QString kDocIndex = QStringLiteral("docIndex");
const QString kDocVersion = QStringLiteral("docVersion");

} // namespace

MXMultiDocView::MXMultiDocView(MXDocViewScene *scene, QWidget *parent)
    : MXPanelView(scene, parent)
{
    Q_UNUSED(kMultiDocViewRegistered);
    m_title = makeTitle(tr("文档"), 40);
    m_tree = makeTree(tr("文档"));
    // The user selects nothing: the view marks the shown document itself.
    m_tree->setSelectionMode(QAbstractItemView::NoSelection);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &MXMultiDocView::onItemDoubleClicked);
}

void MXMultiDocView::onUpdateContent()
{
    MXDocument *doc = document();
    // A filled tree is left as it is. A file with nothing to choose from keeps an empty tree, so
    // each later call passes this test and ends at the break below.
    if (!scene() || !doc || m_tree->topLevelItemCount() > 0)
        return;
    const QString name = doc->fileName();
    const int current = MXFixedChildFrame::docItem(name, kDocIndex, 0);
    const int currentVersion
        = MXFixedChildFrame::docItem(name, kDocVersion, doc->defaultVersion(current));
    const int count = doc->docCount();
    QTreeWidgetItem *mark = nullptr;
    for (int i = 0; i < count; ++i) {
        // Documents are numbered from 1 for the user: index 0 with the title "A" reads "文档1(A)".
        QString text = tr("文档") + QString::number(i + 1);
        const QString title = doc->getDocProperty(QStringLiteral("Title"), i).toString();
        if (!title.isEmpty())
            text += QLatin1Char('(') + title + QLatin1Char(')');
        const QStringList versions = doc->versionList(i);
        // One document with at most one version offers no choice, so no row is made.
        if (versions.size() <= 1 && count == 1)
            break;
        auto *row = new QTreeWidgetItem(QStringList(text));
        m_tree->addTopLevelItem(row);
        // With at most one version the document's own row can be opened. With several, the row is
        // only a heading and its children are opened instead.
        if (versions.size() <= 1) {
            if (i == current)
                mark = row;
            continue;
        }
        for (const QString &version : versions) {
            auto *child = new QTreeWidgetItem(QStringList(tr("版本:") + version));
            row->addChild(child);
            // Versions are compared as numbers, so "02" matches 2.
            if (i == current && version.toInt() == currentVersion)
                mark = child;
        }
    }
    if (mark)
        mark->setSelected(true);
    m_tree->expandAll();
}

// With default version 2, document 0 at version 1 gives docReference(name, 0, 1), while version 2
// or -1 gives the plain file, docReference(name, -1, -1). Document 3 at version 2 gives (name, 3,
// 2): a later document needs its index anyway, and its version is kept even when it is the
// default.
QString MXMultiDocView::reference(
    const QString &name, int docIndex, int version, int defaultVersion)
{
    if (docIndex != 0)
        return MXFixedChildFrame::docReference(name, docIndex, version >= 0 ? version : -1);
    if (version >= 0 && version != defaultVersion)
        return MXFixedChildFrame::docReference(name, 0, version);
    return MXFixedChildFrame::docReference(name, -1, -1);
}

QString MXMultiDocView::referenceOf(QTreeWidgetItem *row) const
{
    MXDocument *doc = document();
    if (!row || !doc || row->childCount() > 0)
        return QString();
    QTreeWidgetItem *top = row->parent() ? row->parent() : row;
    const int d = m_tree->indexOfTopLevelItem(top);
    // A document row without children stands for the first entry of its version list; with an
    // empty list the version becomes -1.
    const int v = row->parent() ? top->indexOfChild(row) : 0;
    // A row that is not in this tree has no position, and so no reference.
    if (d < 0)
        return QString();
    const QStringList versions = doc->versionList(d);
    const int version = v < versions.size() ? versions.at(v).toInt() : -1;
    return reference(doc->fileName(), d, version, doc->defaultVersion(d));
}

void MXMultiDocView::onItemDoubleClicked(QTreeWidgetItem *item, int)
{
    const QString address = referenceOf(item);
    auto *fixed = qobject_cast<MXFixedDocViewScene *>(scene());
    MXFrame *frame = fixed ? fixed->getMainFrame() : nullptr;
    // The address is empty for a heading row, and the frame is null when the scene is not an
    // MXFixedDocViewScene; either way the double click opens nothing.
    if (address.isEmpty() || !frame)
        return;
    if (!frame->openFile(address))
        MXFRAME_INFO("MXMultiDocView::onItemDoubleClicked",
            QStringLiteral("the frame did not open a document"));
}

void MXMultiDocView::resizeEvent(QResizeEvent *event)
{
    placeTitleAndBody(m_title, m_tree, 30);
    MXPanelView::resizeEvent(event);
}
