#ifndef MXASNTREE_H
#define MXASNTREE_H

/*
 * BER/DER tag-length-value tree with C linkage.
 *
 * Certificates reach this code from documents, so everything here treats its
 * input as hostile: every length is checked against the bytes that are
 * really there, nesting is limited, and nothing is written past a buffer.
 * The header stays free of Qt so that the tree also builds on its own (the
 * fuzz targets compile it directly).
 */

#include <stddef.h>
#include <stdint.h>

/* A library that compiles the tree into itself (the document engine)
 * defines MXASN_EXPORT empty, so that its copy stays hidden. */
#ifndef MXASN_EXPORT
#if defined(_WIN32)
#if defined(MXUTIL_LIBRARY)
#define MXASN_EXPORT __declspec(dllexport)
#else
#define MXASN_EXPORT __declspec(dllimport)
#endif
#else
#define MXASN_EXPORT __attribute__((visibility("default")))
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Deepest nesting of constructed elements that a parse accepts.  Real
 * certificates stay below 10; the limit keeps the recursive walks of the
 * tree bounded. */
#define MXASN_MAX_DEPTH 64

/* Size of the text and content work areas of the value helpers; an object
 * identifier or a time that does not fit is refused. */
#define MXASN_OID_TEXT_MAX 100
#define MXASN_OID_DATA_MAX 100
#define MXASN_TIME_TEXT_MAX 50

typedef struct stAMXSN_BLOCK_HEADER stAMXSN_BLOCK_HEADER;

typedef struct stAMXSN_CHILD_ENTRY
{
    stAMXSN_BLOCK_HEADER *child;
    struct stAMXSN_CHILD_ENTRY *next;
} stAMXSN_CHILD_ENTRY;

struct stAMXSN_BLOCK_HEADER
{
    unsigned char tag; /* identifier octet; bit 0x20 = constructed */
    unsigned char lengthOctets[5]; /* DER length octets, filled by MXASNUpdate */
    unsigned char lengthOctetCount; /* 1..5, 0 until MXASNUpdate ran */
    size_t totalLength; /* 1 + count + content length */
    /* primitive nodes */
    unsigned char *data;
    size_t dataLength;
    /* constructed nodes */
    stAMXSN_CHILD_ENTRY *firstChild;
    stAMXSN_CHILD_ENTRY *lastChild;
};

typedef struct stASN_BIT_STRING
{
    unsigned char unusedBits;
    size_t length;
    unsigned char *data;
} stASN_BIT_STRING;

/* Tree building and navigation. */
MXASN_EXPORT stAMXSN_BLOCK_HEADER *MXASNAddStruct(int tag, stAMXSN_BLOCK_HEADER *parent);
MXASN_EXPORT stAMXSN_BLOCK_HEADER *MXASNAddSample(int tag, stAMXSN_BLOCK_HEADER *parent);
MXASN_EXPORT int MXASNAppendChild(stAMXSN_BLOCK_HEADER *parent, stAMXSN_BLOCK_HEADER *child);
MXASN_EXPORT int MXASNSetBlockData(
    stAMXSN_BLOCK_HEADER *node, const unsigned char *data, size_t size);
MXASN_EXPORT size_t MXASNGetDataLength(const stAMXSN_BLOCK_HEADER *node);
MXASN_EXPORT stAMXSN_BLOCK_HEADER *MXASNAddByData(
    stAMXSN_BLOCK_HEADER *parent, const unsigned char *data, size_t available);
MXASN_EXPORT size_t MXASNCalcBlockLength(const unsigned char *data, size_t available);
MXASN_EXPORT size_t MXASNGetBlockLength(const stAMXSN_BLOCK_HEADER *node);
MXASN_EXPORT int MXASNCalcLengthBytes(size_t contentLength);
MXASN_EXPORT int MXASNUpdate(stAMXSN_BLOCK_HEADER *node);
MXASN_EXPORT int MXASNBuildData(
    const stAMXSN_BLOCK_HEADER *node, unsigned char *buffer, size_t size);
MXASN_EXPORT stAMXSN_BLOCK_HEADER *MXASNGetChild(const stAMXSN_BLOCK_HEADER *node, int index);
MXASN_EXPORT int MXASNRemoveChild(stAMXSN_BLOCK_HEADER *node, int index);
MXASN_EXPORT void MXASNDeleteBlock(stAMXSN_BLOCK_HEADER *node);

/* Value helpers. */
MXASN_EXPORT int MXASNGetBitStringData(const stAMXSN_BLOCK_HEADER *node, stASN_BIT_STRING *bits);
MXASN_EXPORT int MXASNSetBitStringDataEx(stAMXSN_BLOCK_HEADER *node, const stASN_BIT_STRING *bits);
MXASN_EXPORT int MXASNSetBitStringData(
    stAMXSN_BLOCK_HEADER *node, const unsigned char *data, size_t length, unsigned char unusedBits);
MXASN_EXPORT int MXASNGetOIDName(
    const unsigned char *content, size_t length, char *output, size_t *capacity);
MXASN_EXPORT int MXASNGetOIDData(const char *text, unsigned char *output, size_t *capacity);

/* Errors of MXASNGetTime. */
#define MXASN_TIME_OK 0
#define MXASN_TIME_FORMAT 1
#define MXASN_TIME_RANGE 2

MXASN_EXPORT int64_t MXASNGetTime(const stAMXSN_BLOCK_HEADER *node, int *error);
MXASN_EXPORT int mypint(const char **cursor, int count, int minimum, int maximum, int *error);

#ifdef __cplusplus
}
#endif

#endif /* MXASNTREE_H */
