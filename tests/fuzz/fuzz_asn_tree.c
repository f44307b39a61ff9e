/* Feeds arbitrary bytes to the ASN.1 tree: parse, update, encode, parse the
 * encoding again and demand the same bytes, and run the value helpers on
 * every node. */

#include "MXAsnTree.h"

#include <stdlib.h>
#include <string.h>

/* The entry point parses the input into a node tree, walks it with visit, then sends it through
   encode, once as parsed and once as rebuilt from that first encoding. A broken expectation ends
   in abort, which the fuzzer records as a crash, while input the parser rejects skips the tree
   checks. encode hands its caller a malloc'd buffer to free. */
static void visit(const stAMXSN_BLOCK_HEADER *node, int depth)
{
    int i;
    if (!node || depth > MXASN_MAX_DEPTH + 1)
        abort();
    /* Bit 0x20 marks a constructed encoding: 0x30 (SEQUENCE) has it and is walked child by child,
       0x06 does not. */
    if (node->tag & 0x20) {
        for (i = 0; MXASNGetChild(node, i); ++i)
            visit(MXASNGetChild(node, i), depth + 1);
        return;
    }
    if (node->tag == 0x06) {
        char text[MXASN_OID_TEXT_MAX];
        size_t capacity = sizeof(text);
        if (MXASNGetOIDName(node->data, node->dataLength, text, &capacity)
            && capacity < sizeof(text)) {
            unsigned char content[MXASN_OID_DATA_MAX];
            size_t length = sizeof(content);
            MXASNGetOIDData(text, content, &length);
        }
    } else if (node->tag == 0x17 || node->tag == 0x18) {
        int error = 0;
        MXASNGetTime(node, &error);
    } else if (node->tag == 0x03) {
        stASN_BIT_STRING bits;
        if (MXASNGetBitStringData(node, &bits))
            free(bits.data);
    }
}

static unsigned char *encode(stAMXSN_BLOCK_HEADER *node, size_t *length)
{
    unsigned char *out;
    if (!MXASNUpdate(node))
        abort(); /* parsed content always fits four length bytes */
    *length = MXASNGetBlockLength(node);
    /* malloc(0) may return NULL, which the next check would take for a failure, so an empty
       encoding still asks for one byte. */
    out = (unsigned char *)malloc(*length ? *length : 1);
    if (!out || !MXASNBuildData(node, out, *length))
        abort();
    return out;
}

int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    stAMXSN_BLOCK_HEADER *node, *again;
    unsigned char *first, *second;
    size_t firstLength, secondLength;
    char *text;

    node = MXASNAddByData(NULL, data, size);
    if (node) {
        visit(node, 0);
        first = encode(node, &firstLength);
        again = MXASNAddByData(NULL, first, firstLength);
        if (!again)
            abort();
        second = encode(again, &secondLength);
        /* Lengths are compared first, so memcmp never reads past the shorter buffer. */
        if (firstLength != secondLength || memcmp(first, second, firstLength) != 0)
            abort();
        free(first);
        free(second);
        MXASNDeleteBlock(again);
        MXASNDeleteBlock(node);
    }
    MXASNCalcBlockLength(data, size);

    /* The same bytes as dotted text. */
    text = (char *)malloc(size + 1);
    if (text) {
        unsigned char content[MXASN_OID_DATA_MAX];
        size_t length = sizeof(content);
        memcpy(text, data, size);
        /* The input carries no terminator: three bytes get a four-byte buffer with the zero at
           index 3. */
        text[size] = '\0';
        MXASNGetOIDData(text, content, &length);
        free(text);
    }
    return 0;
}
