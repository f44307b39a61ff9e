/*
 * BER/DER tag-length-value tree.
 *
 * Only single-octet identifiers and the definite length forms up to four
 * length bytes occur in the certificates that documents carry.  The
 * indefinite form (0x80) is not DER and is refused: reading it as an empty
 * element would silently shift every following field.
 */

#include "MXAsnTree.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* This bit of the identifier octet splits nodes into two kinds: with it (0x30) a node holds
   children, without it (0x02) it holds content bytes. */
#define MXASN_CONSTRUCTED 0x20

static int is_constructed(const stAMXSN_BLOCK_HEADER *node)
{
    return (node->tag & MXASN_CONSTRUCTED) != 0;
}

static stAMXSN_BLOCK_HEADER *new_node(int tag)
{
    /* The zeroed memory matters: no content, no children, and a lengthOctetCount of 0, which
       MXASNBuildData() takes as not yet updated. */
    stAMXSN_BLOCK_HEADER *node = (stAMXSN_BLOCK_HEADER *)calloc(1, sizeof(*node));
    if (node)
        node->tag = (unsigned char)tag;
    return node;
}

static stAMXSN_BLOCK_HEADER *add_node(int tag, stAMXSN_BLOCK_HEADER *parent)
{
    stAMXSN_BLOCK_HEADER *node = new_node(tag);
    if (!node)
        return NULL;
    /* Without a parent the node is a root that the caller must free. With one, the parent owns it
       once the link succeeds. */
    if (parent && !MXASNAppendChild(parent, node)) {
        MXASNDeleteBlock(node);
        return NULL;
    }
    return node;
}

stAMXSN_BLOCK_HEADER *MXASNAddStruct(int tag, stAMXSN_BLOCK_HEADER *parent)
{
    if (!(tag & MXASN_CONSTRUCTED))
        return NULL;
    return add_node(tag, parent);
}

stAMXSN_BLOCK_HEADER *MXASNAddSample(int tag, stAMXSN_BLOCK_HEADER *parent)
{
    if (tag & MXASN_CONSTRUCTED)
        return NULL;
    return add_node(tag, parent);
}

/* Takes ownership of the child only on success; after a 0 the caller still has to free it. The
   parent's recorded lengths are not refreshed here. */
int MXASNAppendChild(stAMXSN_BLOCK_HEADER *parent, stAMXSN_BLOCK_HEADER *child)
{
    stAMXSN_CHILD_ENTRY *entry;
    if (!parent || !child || !is_constructed(parent))
        return 0;
    entry = (stAMXSN_CHILD_ENTRY *)calloc(1, sizeof(*entry));
    if (!entry)
        return 0;
    entry->child = child;
    if (parent->lastChild)
        parent->lastChild->next = entry;
    else
        parent->firstChild = entry;
    parent->lastChild = entry;
    return 1;
}

int MXASNSetBlockData(stAMXSN_BLOCK_HEADER *node, const unsigned char *data, size_t size)
{
    unsigned char *copy;
    if (!node || is_constructed(node))
        return 0;
    if (!data || size == 0) {
        free(node->data);
        node->data = NULL;
        node->dataLength = 0;
        return 1;
    }
    /* The new copy is complete before the old content is freed, so a failed allocation changes
       nothing, and the data may even point into the node's current content. */
    copy = (unsigned char *)malloc(size);
    if (!copy)
        return 0;
    memcpy(copy, data, size);
    free(node->data);
    node->data = copy;
    node->dataLength = size;
    return 1;
}

/* Sums the content of the primitive nodes below, without any headers: a SEQUENCE of a 1-byte and a
   2-byte INTEGER gives 3, while its encoded content takes 7 bytes. */
size_t MXASNGetDataLength(const stAMXSN_BLOCK_HEADER *node)
{
    size_t sum = 0;
    const stAMXSN_CHILD_ENTRY *entry;
    if (!node)
        return 0;
    if (!is_constructed(node))
        return node->dataLength;
    for (entry = node->firstChild; entry; entry = entry->next)
        sum += MXASNGetDataLength(entry->child);
    return sum;
}

/* Reads the identifier and length octets.  Succeeds only when the whole
 * element lies inside the available bytes. */
static int read_header(
    const unsigned char *data, size_t available, size_t *headerLength, size_t *contentLength)
{
    unsigned char first;
    size_t count, length = 0, i;
    if (!data || available < 2)
        return 0;
    first = data[1];
    if (first < 0x80) {
        *headerLength = 2;
        length = first;
    } else if (first >= 0x81 && first <= 0x84) {
        /* The low bits count the length bytes that follow: 82 01 2C means two bytes, 0x012C = 300,
           after a header of 4 bytes. */
        count = first & 0x7F;
        if (available < 2 + count)
            return 0;
        for (i = 0; i < count; ++i)
            length = (length << 8) | data[2 + i];
        /* Keeps content lengths below 2^31, so that header plus content still fits a 32-bit
           size_t. */
        if (count == 4 && length >= 0x80000000u)
            return 0;
        *headerLength = 2 + count;
    } else {
        return 0; /* indefinite form, or more than four length bytes */
    }
    if (length > available - *headerLength)
        return 0;
    *contentLength = length;
    return 1;
}

/* Full size of the element at the front of the data, or 0 when it is cut short or malformed: 30 03
   02 01 05 gives 2 + 3 = 5. */
size_t MXASNCalcBlockLength(const unsigned char *data, size_t available)
{
    size_t header, content;
    if (!read_header(data, available, &header, &content))
        return 0;
    return header + content;
}

/* Builds the node for the first element in the data, recursing for children; bytes after that
   element are ignored. Content is copied, so the input may be released afterwards. Length octets
   are left for MXASNUpdate(). */
static stAMXSN_BLOCK_HEADER *parse_element(const unsigned char *data, size_t available, int depth)
{
    size_t header, content, pos, end;
    stAMXSN_BLOCK_HEADER *node;
    if (!data || available == 0 || !read_header(data, available, &header, &content))
        return NULL;
    if (!(data[0] & MXASN_CONSTRUCTED)) {
        node = new_node(data[0]);
        if (node && content > 0 && !MXASNSetBlockData(node, data + header, content)) {
            MXASNDeleteBlock(node);
            return NULL;
        }
        return node;
    }
    /* Bounds the recursion here and, for parsed trees, in the functions that later walk them. At
       the limit a nested constructed element counts as unreadable and ends its parent's list. */
    if (depth >= MXASN_MAX_DEPTH)
        return NULL;
    node = new_node(data[0]);
    if (!node)
        return NULL;
    /* A child that cannot be read ends the list; what was read stays. */
    pos = header;
    end = header + content;
    while (pos < end) {
        /* The child sees only the bytes left in its parent, so its length cannot reach past the
           parent's end. */
        stAMXSN_BLOCK_HEADER *child = parse_element(data + pos, end - pos, depth + 1);
        if (!child)
            break;
        if (!MXASNAppendChild(node, child)) {
            MXASNDeleteBlock(child);
            break;
        }
        /* Cannot be 0, because this same header was just parsed; the loop therefore moves on with
           each child. */
        pos += MXASNCalcBlockLength(data + pos, end - pos);
    }
    return node;
}

stAMXSN_BLOCK_HEADER *MXASNAddByData(
    stAMXSN_BLOCK_HEADER *parent, const unsigned char *data, size_t available)
{
    stAMXSN_BLOCK_HEADER *node;
    if (parent && !is_constructed(parent))
        return NULL;
    node = parse_element(data, available, 0);
    if (node && parent && !MXASNAppendChild(parent, node)) {
        MXASNDeleteBlock(node);
        return NULL;
    }
    return node;
}

size_t MXASNGetBlockLength(const stAMXSN_BLOCK_HEADER *node)
{
    return node ? node->totalLength : 0;
}

/* Counts the length octets, the leading one included: 127 needs 1, 128 needs 2 (81 80) and 300
   needs 3 (82 01 2C). */
int MXASNCalcLengthBytes(size_t contentLength)
{
    if (contentLength < 0x80)
        return 1;
    if (contentLength < 0x100)
        return 2;
    if (contentLength < 0x10000)
        return 3;
    if (contentLength < 0x1000000)
        return 4;
    return 5;
}

/* Works bottom up, because a parent's content is the sum of its children's full encodings. A 0
   leaves the nodes from the failing one up to the root with their former lengths. */
int MXASNUpdate(stAMXSN_BLOCK_HEADER *node)
{
    size_t content = 0;
    int count, i;
    if (!node)
        return 0;
    if (is_constructed(node)) {
        stAMXSN_CHILD_ENTRY *entry;
        for (entry = node->firstChild; entry; entry = entry->next) {
            if (!MXASNUpdate(entry->child))
                return 0;
            /* Compares against the room left, so the sum itself stays within 32 bits and cannot
               wrap. */
            if (entry->child->totalLength > (size_t)0xFFFFFFFFu - content)
                return 0;
            content += entry->child->totalLength;
        }
    } else {
        content = node->dataLength;
    }
    /* Four length bytes are the most that DER parsing here accepts. */
    if (content > (size_t)0xFFFFFFFFu)
        return 0;
    count = MXASNCalcLengthBytes(content);
    memset(node->lengthOctets, 0, sizeof(node->lengthOctets));
    if (count == 1) {
        node->lengthOctets[0] = (unsigned char)content;
    } else {
        node->lengthOctets[0] = (unsigned char)(0x80 | (count - 1));
        /* Most significant byte first. For a content of 300, count is 3: shifts by 8 and 0 give 01
           and 2C after the leading 82. */
        for (i = 1; i < count; ++i)
            node->lengthOctets[i] = (unsigned char)(content >> (8 * (count - 1 - i)));
    }
    node->lengthOctetCount = (unsigned char)count;
    node->totalLength = 1 + (size_t)count + content;
    return 1;
}

/* Writes from the lengths recorded by MXASNUpdate(), so that call must follow the last change and
   precede this one. The buffer needs at least totalLength bytes. */
int MXASNBuildData(const stAMXSN_BLOCK_HEADER *node, unsigned char *buffer, size_t size)
{
    size_t pos;
    if (!node || !buffer || node->lengthOctetCount == 0 || size < node->totalLength)
        return 0;
    if ((size_t)1 + node->lengthOctetCount > size)
        return 0;
    buffer[0] = node->tag;
    memcpy(buffer + 1, node->lengthOctets, node->lengthOctetCount);
    pos = 1 + (size_t)node->lengthOctetCount;
    if (is_constructed(node)) {
        const stAMXSN_CHILD_ENTRY *entry;
        /* A child changed after the last update may claim more than is
         * left; it stays unwritten rather than overrun the buffer. */
        for (entry = node->firstChild; entry; entry = entry->next) {
            size_t childLength = entry->child->totalLength;
            if (childLength > size - pos)
                continue;
            MXASNBuildData(entry->child, buffer + pos, size - pos);
            pos += childLength;
        }
    } else if (node->dataLength > 0) {
        if (node->dataLength > size - pos)
            return 0;
        memcpy(buffer + pos, node->data, node->dataLength);
    }
    return 1;
}

stAMXSN_BLOCK_HEADER *MXASNGetChild(const stAMXSN_BLOCK_HEADER *node, int index)
{
    const stAMXSN_CHILD_ENTRY *entry;
    if (!node || !is_constructed(node) || index < 0)
        return NULL;
    for (entry = node->firstChild; entry; entry = entry->next) {
        if (index-- == 0)
            return entry->child;
    }
    return NULL;
}

/* Unlinks and frees the child with everything below it; pointers to any of those nodes are dead
   afterwards. Recorded lengths stay as they were until the next update. */
int MXASNRemoveChild(stAMXSN_BLOCK_HEADER *node, int index)
{
    stAMXSN_CHILD_ENTRY *entry, *previous = NULL;
    if (!node || !is_constructed(node) || index < 0)
        return 0;
    for (entry = node->firstChild; entry; previous = entry, entry = entry->next) {
        if (index-- != 0)
            continue;
        if (previous)
            previous->next = entry->next;
        else
            node->firstChild = entry->next;
        /* Moves the tail back, or to null when the list is now empty; otherwise the next append
           would write into the freed entry. */
        if (node->lastChild == entry)
            node->lastChild = previous;
        MXASNDeleteBlock(entry->child);
        free(entry);
        return 1;
    }
    return 0;
}

/* Frees the node and its subtree but does not unlink it from a parent, so it suits roots and nodes
   not yet linked; a linked child goes through MXASNRemoveChild(). */
void MXASNDeleteBlock(stAMXSN_BLOCK_HEADER *node)
{
    stAMXSN_CHILD_ENTRY *entry;
    if (!node)
        return;
    entry = node->firstChild;
    while (entry) {
        stAMXSN_CHILD_ENTRY *next = entry->next;
        MXASNDeleteBlock(entry->child);
        free(entry);
        entry = next;
    }
    free(node->data);
    free(node);
}

/* ---- bit strings ---- */

int MXASNGetBitStringData(const stAMXSN_BLOCK_HEADER *node, stASN_BIT_STRING *bits)
{
    size_t length;
    if (!node || !bits || node->tag != 3 || node->dataLength < 1)
        return 0;
    /* The first content byte is the count of unused bits, so the bit data starts at offset 1 and
       may be empty. */
    length = node->dataLength - 1;
    bits->unusedBits = node->data[0];
    bits->length = length;
    bits->data = NULL;
    if (length > 0) {
        /* The copy belongs to the caller, who must free it; the pointer stays null when there is
           no bit data. */
        bits->data = (unsigned char *)malloc(length);
        if (!bits->data)
            return 0;
        memcpy(bits->data, node->data + 1, length);
    }
    return 1;
}

int MXASNSetBitStringDataEx(stAMXSN_BLOCK_HEADER *node, const stASN_BIT_STRING *bits)
{
    unsigned char *content;
    int result;
    if (!node || !bits || node->tag != 3)
        return 0;
    if (bits->length > 0 && !bits->data)
        return 0;
    /* One more byte is needed for the unused-bit count, and this length plus 1 would wrap to 0. */
    if (bits->length == (size_t)-1)
        return 0;
    content = (unsigned char *)malloc(bits->length + 1);
    if (!content)
        return 0;
    content[0] = bits->unusedBits;
    if (bits->length > 0)
        memcpy(content + 1, bits->data, bits->length);
    result = MXASNSetBlockData(node, content, bits->length + 1);
    free(content);
    return result;
}

int MXASNSetBitStringData(
    stAMXSN_BLOCK_HEADER *node, const unsigned char *data, size_t length, unsigned char unusedBits)
{
    stASN_BIT_STRING bits;
    bits.unusedBits = unusedBits;
    bits.length = length;
    bits.data = (unsigned char *)data;
    return MXASNSetBitStringDataEx(node, &bits);
}

/* ---- object identifiers ---- */

/* Appends to a bounded text; 0 when the text would not fit. */
static int append_arc(char *text, size_t *length, const char *prefix, uint64_t arc)
{
    size_t room = MXASN_OID_TEXT_MAX - *length;
    int written = snprintf(text + *length, room, "%s%llu", prefix, (unsigned long long)arc);
    /* snprintf reports the length it wanted, without the terminator, so a value equal to the room
       already means a cut text. */
    if (written < 0 || (size_t)written >= room)
        return 0;
    *length += (size_t)written;
    return 1;
}

int MXASNGetOIDName(const unsigned char *content, size_t length, char *output, size_t *capacity)
{
    char text[MXASN_OID_TEXT_MAX];
    size_t textLength = 0, i;
    uint64_t value = 0;
    int first = 1;
    if (!content || length < 2 || !capacity)
        return 0;
    text[0] = '\0';
    for (i = 0; i < length; ++i) {
        unsigned char byte = content[i];
        if (value > (UINT64_MAX >> 7))
            return 0; /* subidentifier beyond 64 bits */
        /* Seven bits per byte, the top bit saying that more follow: 86 48 gives 6 * 128 + 72 =
           840. */
        value = (value << 7) | (byte & 0x7F);
        if (byte & 0x80)
            continue;
        if (first) {
            /* The first subidentifier packs two arcs as 40 * top + second. 42 splits into 1.2;
               from 80 on top is 2, so 88 gives 2.8 and the second arc may exceed 39. */
            uint64_t top = value < 40 ? 0 : value < 80 ? 1 : 2;
            if (!append_arc(text, &textLength, "", top)
                || !append_arc(text, &textLength, ".", value - 40 * top))
                return 0;
            first = 0;
        } else if (!append_arc(text, &textLength, ".", value)) {
            return 0;
        }
        value = 0;
    }
    if (output && textLength + 1 <= *capacity) {
        memcpy(output, text, textLength + 1);
        *capacity = textLength;
    }
    return 1;
}

static int append_subidentifier(unsigned char *content, size_t *length, uint64_t value)
{
    unsigned char groups[10];
    int count = 0;
    do {
        groups[count++] = (unsigned char)(value & 0x7F);
        value >>= 7;
    } while (value);
    if ((size_t)count > MXASN_OID_DATA_MAX - *length)
        return 0;
    /* Groups were collected lowest first and go out in reverse, with the top bit set on each but
       the last: 840 is collected as 48, 06 and written as 86 48. */
    while (count > 0) {
        --count;
        content[(*length)++] = (unsigned char)(groups[count] | (count ? 0x80 : 0));
    }
    return 1;
}

/* Reads one arc of dotted text; an empty arc counts as 0. */
static int read_arc(const char **cursor, uint64_t *arc)
{
    const char *p = *cursor;
    uint64_t value = 0;
    size_t digits = 0;
    while (*p >= '0' && *p <= '9') {
        unsigned digit = (unsigned)(*p - '0');
        /* The check comes before the multiplication, so a value past 64 bits is refused instead of
           wrapping. */
        if (++digits >= MXASN_OID_TEXT_MAX || value > (UINT64_MAX - digit) / 10)
            return 0;
        value = value * 10 + digit;
        ++p;
    }
    if (*p != '\0' && *p != '.')
        return 0;
    *cursor = p;
    *arc = value;
    return 1;
}

int MXASNGetOIDData(const char *text, unsigned char *output, size_t *capacity)
{
    unsigned char content[MXASN_OID_DATA_MAX];
    size_t length = 0;
    uint64_t first, second, arc;
    const char *p;
    if (!text || (!output && !capacity) || *text == '\0')
        return 0;
    for (p = text; *p; ++p) {
        if (!((*p >= '0' && *p <= '9') || *p == '.'))
            return 0;
    }
    p = text;
    if (!read_arc(&p, &first))
        return 0;
    if (*p != '.')
        return 0; /* an identifier has at least two arcs */
    ++p;
    /* The margin of 80 covers 40 * 2, the most that is added to the second arc below. */
    if (!read_arc(&p, &second) || first > 2 || second > UINT64_MAX - 80)
        return 0;
    /* Under the arcs 0 and 1 the second arc is below 40: 40 * first + second
     * would otherwise read back as another identifier ("1.45" as "2.5"). */
    if (first < 2 && second >= 40)
        return 0;
    if (!append_subidentifier(content, &length, 40 * first + second))
        return 0;
    while (*p == '.') {
        ++p;
        if (!read_arc(&p, &arc) || !append_subidentifier(content, &length, arc))
            return 0;
    }
    /* With capacity but no output, the call only reports the encoded size: 3 for 1.2.840. */
    if (output && capacity) {
        if (*capacity >= length) {
            memcpy(output, content, length);
            *capacity = length;
        }
    } else if (capacity) {
        *capacity = length;
    }
    return 1;
}

/* ---- times ---- */

int mypint(const char **cursor, int count, int minimum, int maximum, int *error)
{
    int value = 0, i;
    if (!cursor || !*cursor)
        return 0;
    for (i = 0; i < count; ++i) {
        char c = **cursor;
        /* The error is set but not cleared here, so a caller can read several fields and test
           once. The zero that ends the text also counts as a non-digit, which stops the reading
           there. */
        if (c < '0' || c > '9') {
            if (error)
                *error = 1;
            return 0;
        }
        value = value * 10 + (c - '0');
        ++*cursor;
    }
    if (count > 0 && (value < minimum || value > maximum) && error)
        *error = 1;
    return value;
}

static int is_leap(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

/* Days from 1 January of year 0 to 1 January of the year (year >= 0). */
static int64_t days_before_year(int64_t year)
{
    /* The three quotients count the leap years before this one, year 0 included: for year 1 they
       give 1 - 1 + 1, so 365 + 1 = 366 days. */
    return 365 * year + (year + 3) / 4 - (year + 99) / 100 + (year + 399) / 400;
}

static int64_t days_since_epoch(int64_t year, int month, int day)
{
    static const int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    int64_t days = days_before_year(year) - days_before_year(1970);
    /* The month must be 1 to 12 to index the table. For 1 March 1972 this adds 59 + 1 + 0 = 60 to
       the 730 days of 1970 and 1971. */
    days += before[month - 1] + (month > 2 && is_leap(year)) + (day - 1);
    return days;
}

static int is_digit(char c)
{
    return c >= '0' && c <= '9';
}

int64_t MXASNGetTime(const stAMXSN_BLOCK_HEADER *node, int *error)
{
    char text[MXASN_TIME_TEXT_MAX];
    const char *p = text;
    int localError, fault = 0, generalized;
    int64_t year;
    int month, day, hour, minute, second = 0, offset = 0;
    int64_t result;
    /* Callers may pass no error pointer, but a result of 0 is also the valid time 1970-01-01
       00:00:00 UTC; only the error tells the two apart. */
    if (!error)
        error = &localError;
    *error = MXASN_TIME_OK;
    /* A content shorter than the buffer leaves at least one zero byte at its end, which the
       parsing below relies on to stop. */
    if (!node || (node->tag != 0x17 && node->tag != 0x18)
        || node->dataLength >= MXASN_TIME_TEXT_MAX) {
        *error = MXASN_TIME_FORMAT;
        return 0;
    }
    memset(text, 0, sizeof(text));
    if (node->dataLength > 0)
        memcpy(text, node->data, node->dataLength);
    generalized = node->tag == 0x18;
    if (generalized) {
        year = mypint(&p, 4, 0, 9999, &fault);
    } else {
        year = mypint(&p, 2, 0, 99, &fault);
        /* Two-digit years turn at 50: 49 is 2049 and 50 is 1950. */
        year += year < 50 ? 2000 : 1900;
    }
    month = mypint(&p, 2, 1, 12, &fault);
    day = mypint(&p, 2, 1, 31, &fault);
    hour = mypint(&p, 2, 0, 23, &fault);
    minute = mypint(&p, 2, 0, 59, &fault);
    if (!fault && is_digit(*p))
        second = mypint(&p, 2, 0, 59, &fault);
    if (fault) {
        *error = MXASN_TIME_FORMAT;
        return 0;
    }
    if (generalized) {
        while (*p == ',' || *p == '.' || is_digit(*p))
            ++p;
        /* A GENERALIZED TIME without a zone is local time, so mktime() converts it by the system's
           time zone. A UTC TIME does not come this way and must name its zone below. */
        if (*p == '\0') {
            struct tm local;
            time_t converted;
            memset(&local, 0, sizeof(local));
            local.tm_year = (int)(year - 1900);
            local.tm_mon = month - 1;
            local.tm_mday = day;
            local.tm_hour = hour;
            local.tm_min = minute;
            local.tm_sec = second;
            local.tm_isdst = -1;
            converted = mktime(&local);
            if (converted == (time_t)-1) {
                *error = MXASN_TIME_RANGE;
                return 0;
            }
            return (int64_t)converted;
        }
    }
    if (*p == 'Z') {
        ++p;
    } else if (*p == '+' || *p == '-') {
        int sign = *p == '-' ? -1 : 1;
        int zoneHours, zoneMinutes;
        ++p;
        zoneHours = mypint(&p, 2, 0, 12, &fault);
        zoneMinutes = mypint(&p, 2, 0, 59, &fault);
        if (fault) {
            *error = MXASN_TIME_FORMAT;
            return 0;
        }
        /* Minutes ahead of UTC: +0830 gives 8 * 60 + 30 = 510, and -0830 gives -510. */
        offset = sign * (zoneHours * 60 + zoneMinutes);
    } else {
        *error = MXASN_TIME_FORMAT;
        return 0;
    }
    if (*p != '\0') {
        *error = MXASN_TIME_FORMAT;
        return 0;
    }
    /* A clock ahead of UTC shows a later hour, so the offset is subtracted: 700102080000+0800
       gives 86400 + 28800 - 28800 = 86400. */
    result = days_since_epoch(year, month, day) * 86400 + (int64_t)hour * 3600 + minute * 60
        + second - (int64_t)offset * 60;
    /* The sign must match the year as written: 1970-01-01 00:30 at +0100 lies 1800 seconds before
       the epoch and is refused. */
    if ((year >= 1970 && result < 0) || (year < 1970 && result >= 0)) {
        *error = MXASN_TIME_RANGE;
        return 0;
    }
    return result;
}
