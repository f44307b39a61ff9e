// The document frame's reading of the semantic tree, for the embedding page.

#include "MXFixedChildFrame.h"
#include "MXFixedChildFrame_p.h"

#include "MXDocCustomTag.h"
#include "MXDocCustomTagManager.h"
#include "MXDocument.h"
#include "MXShellLog_p.h"

MXDocCustomTag *MXFixedChildFrame::findCustomTag(MXDocCustomTag *parent, QString name, QString &text)
{
    if (!parent)
        return nullptr;
    for (int i = 0; i < parent->childCount(); i++) {
        MXDocCustomTag *child = parent->child(i);
        if (child && child->getName() == name) {
            text = child->getText();
            return child;
        }
    }
    return nullptr;
}

QString MXFixedChildFrame::getTaggedText(const QString &path)
{
    // Tag names may be personal data: the log takes the path's length.
    MXSHELL_INFO("MXFixedChildFrame::getTaggedText",
        QStringLiteral("MXFixedChildFrame::getTaggedText: %1 chars").arg(path.size()));
    MXDocument *doc = m_d->doc;
    if (!doc)
        return QString();
    MXDocCustomTagManager *tags = doc->getCustomTagManager();
    MXDocCustomTag *node = tags ? tags->getCustomTagRoot() : nullptr;
    QString text;
    // Each part from the node the one before reached; once a part is not
    // found, the later ones find nothing and the text stays the deepest
    // one found.
    for (const QString &part : path.split(QLatin1Char('/')))
        node = findCustomTag(node, part, text);
    return text;
}
