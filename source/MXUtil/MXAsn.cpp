/*
 * Owns the node tree that the blocks mirror. create() starts an empty root and open() parses
 * bytes; each drops the former tree first, except that input refused by the first check in open()
 * leaves it alone.
 */
#include "MXAsn.h"


MXAsn::MXAsn(QObject *parent)
    : MXAsnBlock(parent)
{
}

MXAsn::~MXAsn()
{
    close();
}

bool MXAsn::create(int tagType)
{
    close();
    stAMXSN_BLOCK_HEADER *node
        = (tagType & 0x20) ? MXASNAddStruct(tagType, nullptr) : MXASNAddSample(tagType, nullptr);
    if (!node)
        return false;
    m_node = node;
    return true;
}

bool MXAsn::open(unsigned char *puchCertInfo, int iCertInfoLen)
{
    if (!puchCertInfo || iCertInfoLen <= 0)
        return false;
    close();
    stAMXSN_BLOCK_HEADER *root = MXASNAddByData(nullptr, puchCertInfo, size_t(iCertInfoLen));
    if (!root)
        return false;
    // Parsing records no length octets; without this step build() would return nothing for a tree
    // just opened.
    MXASNUpdate(root);
    if (!load(root)) {
        // load() leaves the node unset on failure; the tree is still ours.
        clearChildren();
        MXASNDeleteBlock(root);
        return false;
    }
    return true;
}

void MXAsn::close()
{
    clearChildren();
    if (m_node) {
        MXASNDeleteBlock(m_node);
        m_node = nullptr;
    }
}
