// Chains of page-text glyphs (MXTextInfo, declared in MXDocDefine.h).

#include "MXDocDefine.h"

#include <QVector>

// Only the head's tail is kept up to date, so first has to be the head of its chain. The node is
// added alone: its next is cleared, and followers it had would be lost.
MXTextInfo *MXTextInfo::append(MXTextInfo *first, MXTextInfo *node)
{
    if (!node)
        return first;
    node->next = nullptr;
    node->tail = nullptr;
    if (!first) {
        node->tail = node;
        return node;
    }
    first->tail->next = node;
    first->tail = node;
    return first;
}

// Takes constant time, as only the two heads are touched. Afterwards second is an inner node
// without a tail and must not be passed as a head again.
MXTextInfo *MXTextInfo::join(MXTextInfo *first, MXTextInfo *second)
{
    if (!first)
        return second;
    if (!second)
        return first;
    first->tail->next = second;
    first->tail = second->tail;
    second->tail = nullptr;
    return first;
}

void MXTextInfo::freeChain(MXTextInfo *first)
{
    while (first) {
        MXTextInfo *next = first->next;
        delete first;
        first = next;
    }
}

int MXTextInfo::count(const MXTextInfo *first)
{
    int n = 0;
    for (; first; first = first->next)
        n++;
    return n;
}

QString MXTextInfo::text(const MXTextInfo *first)
{
    QVector<uint> codes;
    const MXTextInfo *previous = nullptr;
    for (const MXTextInfo *node = first; node; node = node->next) {
        // A glyph without a character does not become previous either, so page changes are judged
        // between glyphs that give text.
        if (node->character < 0)
            continue;
        if (previous) {
            if (node->pageNo != previous->pageNo || node->separator == LineBreak)
                codes.append('\n');
            else if (node->separator == Space)
                codes.append(' ');
        }
        codes.append(uint(node->character));
        previous = node;
    }
    return QString::fromUcs4(codes.constData(), codes.size());
}
