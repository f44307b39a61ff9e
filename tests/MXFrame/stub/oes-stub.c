/* A stand-in seal component for the loader's tests.  One source gives three
 * libraries: every function (the default), no optional functions
 * (STUB_NO_OPTIONAL: no OES_Login, OES_Logout, OES_GetSignType) and no
 * OES_CancelSeal (STUB_NO_CANCEL, a required function).
 *
 * What a copy answers comes from "stub.conf" beside it, read on every call,
 * one "key=value" a line:
 *   name=TEXT          provider name (default: the name of the folder)
 *   name_rc=N          result of OES_GetProviderInfo (default 0)
 *   name_len=N         length it reports for the name (default: the real one)
 *   list=HEX           the seal list's bytes (default: "<folder>-1", zero,
 *                      "Seal of <folder>", zero, zero)
 *   list_rc=N          result of the first OES_GetSealList call
 *   list_second_rc=N   result of the second call
 *   list_len_extra=N   added to the length the second call reports
 *   error_text=TEXT    what OES_GetErrMessage says (default "stub error N")
 *   seals=ID:NAME,...  the seal list in plain text (instead of list=)
 *   seal_rc=N          result of OES_GetSeal
 *   picture=FILE       the seal picture's bytes, a file beside the library
 *                      (without one OES_GetSealImage is not supported)
 *   width=N, height=N  the picture's size in millimetres (default 40)
 *   sign_type=N        what OES_GetSignType answers (default 1: no PIN)
 *   pin=TEXT           the only PIN OES_Login takes (default: any), else
 *                      OES_ERR_WRONG_PIN
 * Every OES_Login appends "login LENGTH HEX" and every OES_Logout "logout"
 * to "calls.log" beside the library.
 * Everything else answers OES_ERR_NOT_SUPPORTED. */
#define _GNU_SOURCE
#include "oes_api.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Answers the seal interface from a text file. Functions whose answer can be configured fill a
   StubConf on their own stack through readConf(), which sets defaults and then applies the file,
   so no setting survives a call and a test may rewrite the file between two calls. Data goes back
   through output(), which handles the size query and the check of the buffer's room. Login and
   logout also leave a line in the log through appendCall(). Digest, seal information, signing,
   verification and cancelling ignore their arguments and report that they are not supported. */
typedef struct {
    char name[512];
    /* nameLenSet tells "name_len=0" from no such line; a zero in nameLen alone could not. */
    int nameRc, nameLen, nameLenSet, listRc, listSecondRc, listLenExtra;
    unsigned char list[1024];
    /* Needed beside the bytes because the list has zeros inside it, where strlen() would stop. */
    int listLen;
    char errorText[512];
    char folder[4096];
    char picture[512];
    char pin[512];
    /* With pinSet, an empty "pin=" line still counts as a demand: only a PIN of length 0 passes
       then. */
    int pinSet, sealRc, width, height, signType;
} StubConf;

/* Takes both cases of letter: 'c' and 'C' give 12. Any other character gives -1. */
static int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/* Cuts text that is too long to room - 1 characters and still ends it with a zero. The two buffers
   must not overlap. */
static void copyText(char *to, size_t room, const char *from)
{
    snprintf(to, room, "%s", from);
}

/* "id:name,id:name" into the list's bytes. */
static void parseSeals(StubConf *conf, const char *value)
{
    conf->listLen = 0;
    /* Two bytes are held back: when the items fill all 1022, the last item's zero and the list's
       closing zero still fit into 1024. */
    const size_t room = sizeof conf->list - 2;
    for (const char *at = value; *at && (size_t)conf->listLen < room;) {
        const char *end = strchr(at, ',');
        const size_t itemLen = end ? (size_t)(end - at) : strlen(at);
        /* Each colon becomes a zero, so a name cannot contain one. "1:A,2:B" becomes 1 0 A 0 2 0 B
           0 and, with the closing zero, takes 9 bytes. */
        for (size_t i = 0; i < itemLen && (size_t)conf->listLen < room; ++i)
            conf->list[conf->listLen++] = at[i] == ':' ? '\0' : (unsigned char)at[i];
        conf->list[conf->listLen++] = '\0';
        /* Steps over the comma if there was one; after the last item it lands on the string's end
           and stops the loop. */
        at += itemLen + (end ? 1 : 0);
    }
    conf->list[conf->listLen++] = '\0';
}

/* Defaults come first, so a missing file or key leaves them standing; when a key is repeated, the
   last line wins. */
static void readConf(StubConf *conf)
{
    memset(conf, 0, sizeof *conf);
    Dl_info info;
    char folder[4096] = "";
    /* Looks up the library that holds this very function, so copies of the stub in different
       folders each find their own files. */
    if (dladdr((void *)&readConf, &info) && info.dli_fname) {
        copyText(folder, sizeof folder, info.dli_fname);
        char *slash = strrchr(folder, '/');
        if (slash)
            *slash = '\0';
    }
    copyText(conf->folder, sizeof conf->folder, folder);
    conf->width = conf->height = 40;
    conf->signType = 1;
    /* For a library in "/tmp/home/acme" the base is "acme", which names the provider and its
       default seal. */
    const char *base = strrchr(folder, '/') ? strrchr(folder, '/') + 1 : folder;
    copyText(conf->name, sizeof conf->name, base);
    /* The + 1 counts the zero that snprintf() writes, which serves as the separator. For "acme"
       this is 7 bytes for "acme-1", then 13 for "Seal of acme", and 21 with the closing zero. */
    conf->listLen = snprintf((char *)conf->list, sizeof conf->list - 2, "%s-1", base) + 1;
    conf->listLen += snprintf((char *)conf->list + conf->listLen,
                              sizeof conf->list - 2 - (size_t)conf->listLen, "Seal of %s", base)
        + 1;
    conf->list[conf->listLen++] = '\0';

    char path[4200];
    snprintf(path, sizeof path, "%s/stub.conf", folder);
    FILE *file = fopen(path, "r");
    if (!file)
        return;
    /* Long enough for "list=" with the 2048 digits that fill the whole list. */
    char line[2200];
    while (fgets(line, sizeof line, file)) {
        /* Cuts at the first CR or LF, so Windows line ends and a last line without an end both
           work. */
        line[strcspn(line, "\r\n")] = '\0';
        /* Splits at the first '=', so a value may contain more of them. Spaces are not trimmed: a
           key must match exactly. */
        char *value = strchr(line, '=');
        if (!value)
            continue;
        *value++ = '\0';
        if (!strcmp(line, "name"))
            copyText(conf->name, sizeof conf->name, value);
        else if (!strcmp(line, "name_rc"))
            conf->nameRc = atoi(value);
        else if (!strcmp(line, "name_len")) {
            /* Changes only the length that is reported, not the name's bytes. */
            conf->nameLen = atoi(value);
            conf->nameLenSet = 1;
        }
        else if (!strcmp(line, "list_rc"))
            conf->listRc = atoi(value);
        else if (!strcmp(line, "list_second_rc"))
            conf->listSecondRc = atoi(value);
        else if (!strcmp(line, "list_len_extra"))
            conf->listLenExtra = atoi(value);
        else if (!strcmp(line, "error_text"))
            copyText(conf->errorText, sizeof conf->errorText, value);
        else if (!strcmp(line, "seals"))
            parseSeals(conf, value);
        else if (!strcmp(line, "seal_rc"))
            conf->sealRc = atoi(value);
        else if (!strcmp(line, "picture"))
            copyText(conf->picture, sizeof conf->picture, value);
        else if (!strcmp(line, "width"))
            conf->width = atoi(value);
        else if (!strcmp(line, "height"))
            conf->height = atoi(value);
        else if (!strcmp(line, "sign_type"))
            conf->signType = atoi(value);
        else if (!strcmp(line, "pin")) {
            copyText(conf->pin, sizeof conf->pin, value);
            conf->pinSet = 1;
        }
        else if (!strcmp(line, "list")) {
            conf->listLen = 0;
            /* Takes two digits a byte, "3100" giving 0x31 and 0x00, and drops an odd last digit.
               No closing zero is added, so a test can also give a list that does not end properly. */
            for (size_t i = 0; value[i] && value[i + 1] && conf->listLen < (int)sizeof conf->list;
                 i += 2)
                conf->list[conf->listLen++] =
                    (unsigned char)(hexValue(value[i]) * 16 + hexValue(value[i + 1]));
        }
    }
    fclose(file);
}

/* The two-call rule of the interface: a null buffer asks for the size,
 * otherwise *length is the buffer's room. */
static int output(const void *bytes, int size, unsigned char *buffer, int *length)
{
    /* The length is written in every other outcome, so a null pointer is refused first. */
    if (!length)
        return OES_ERR_ARGUMENT;
    if (!buffer) {
        *length = size;
        return OES_OK;
    }
    /* Nothing is copied in part: for 21 bytes and room for 10, the caller gets the error and 21 in
       *length, and can try again with enough room. */
    if (*length < size) {
        *length = size;
        return OES_ERR_BUFFER_TOO_SMALL;
    }
    /* Copies exactly `size` bytes and adds no zero, so a caller must go by the length. */
    memcpy(buffer, bytes, (size_t)size);
    *length = size;
    return OES_OK;
}

/* Only the name is answered; the company, version and extension buffers and their lengths are left
   as they came. */
int OES_GetProviderInfo(unsigned char *name, int *nameLen, unsigned char *company,
                        int *companyLen, unsigned char *version, int *versionLen,
                        unsigned char *extend, int *extendLen)
{
    (void)company, (void)companyLen, (void)version, (void)versionLen, (void)extend,
        (void)extendLen;
    StubConf conf;
    readConf(&conf);
    if (conf.nameRc)
        return conf.nameRc;
    const int rc = output(conf.name, (int)strlen(conf.name), name, nameLen);
    /* Applies to the size query and to the copy. With the name "acme" and name_len=3, a caller
       that allocates the 3 bytes it was told gets OES_ERR_BUFFER_TOO_SMALL on its second call. */
    if (rc == OES_OK && conf.nameLenSet)
        *nameLen = conf.nameLen;
    return rc;
}

int OES_GetSealList(unsigned char *list, int *listLen)
{
    StubConf conf;
    readConf(&conf);
    /* A null list marks the first of the two calls, so each can be made to fail on its own without
       the stub remembering anything. */
    if (!list && conf.listRc)
        return conf.listRc;
    if (list && conf.listSecondRc)
        return conf.listSecondRc;
    const int rc = output(conf.list, conf.listLen, list, listLen);
    /* Only the copying call is altered: with 21 bytes and list_len_extra=5 the query says 21 and
       the copy says 26, though just 21 bytes were written. */
    if (rc == OES_OK && list)
        *listLen += conf.listLenExtra;
    return rc;
}

int OES_GetErrMessage(long code, unsigned char *message, int *messageLen)
{
    StubConf conf;
    readConf(&conf);
    char text[600];
    /* A configured text answers every code; otherwise code 7 gives "stub error 7". */
    if (conf.errorText[0])
        copyText(text, sizeof text, conf.errorText);
    else
        snprintf(text, sizeof text, "stub error %ld", code);
    return output(text, (int)strlen(text), message, messageLen);
}

#ifndef STUB_NO_OPTIONAL
/* Opens and closes the log on each call, so lines add up in call order and can be read as soon as
   the call returns. If the file cannot be opened, the line is dropped and the caller's result
   stays the same. */
static void appendCall(const StubConf *conf, const char *line)
{
    char path[4200];
    snprintf(path, sizeof path, "%s/calls.log", conf->folder);
    FILE *file = fopen(path, "a");
    if (!file)
        return;
    fprintf(file, "%s\n", line);
    fclose(file);
}
#endif

/* The seal data is the seal id with a prefix. */
int OES_GetSeal(unsigned char *sealId, int sealIdLen, unsigned char *seal, int *sealLen)
{
    StubConf conf;
    readConf(&conf);
    if (conf.sealRc)
        return conf.sealRc;
    char data[600];
    /* The precision keeps the read within sealIdLen, so the id needs no closing zero. "acme-1"
       gives "stub seal acme-1", 16 bytes. */
    const int n = snprintf(data, sizeof data, "stub seal %.*s", sealIdLen, (const char *)sealId);
    return output(data, n, seal, sealLen);
}

int OES_GetSealImage(unsigned char *seal, int sealLen, int renderFlag, unsigned char *image,
                     int *imageLen, int *widthMm, int *heightMm)
{
    (void)seal, (void)sealLen, (void)renderFlag;
    StubConf conf;
    readConf(&conf);
    /* No picture configured counts as a missing feature, while a configured file that cannot be
       opened is an internal error. */
    if (!conf.picture[0])
        return OES_ERR_NOT_SUPPORTED;
    char path[4700];
    snprintf(path, sizeof path, "%s/%s", conf.folder, conf.picture);
    FILE *file = fopen(path, "rb");
    if (!file)
        return OES_ERR_INTERNAL;
    /* Static to keep 1 MiB off the stack; calls share it, so they must not overlap. A longer file
       is cut to this size. */
    static unsigned char bytes[1 << 20];
    const int size = (int)fread(bytes, 1, sizeof bytes, file);
    fclose(file);
    /* Both sizes are required even when only the length is asked for, and they are filled in
       before output() checks the room. */
    if (!widthMm || !heightMm)
        return OES_ERR_ARGUMENT;
    *widthMm = conf.width;
    *heightMm = conf.height;
    return output(bytes, size, image, imageLen);
}

int OES_GetSignDateTime(unsigned char *time, int *timeLen)
{
    /* A fixed time, so results can be compared between runs; the 15 characters leave out the
       closing zero. */
    return output("20240101000000Z", 15, time, timeLen);
}

int OES_GetSignMethod(unsigned char *method, int *methodLen)
{
    /* This and the digest method come from the interface's header and do not depend on the
       configuration. */
    return output(OES_METHOD_SM2_SM3, (int)strlen(OES_METHOD_SM2_SM3), method, methodLen);
}

int OES_GetDigestMethod(unsigned char *method, int *methodLen)
{
    return output(OES_DIGEST_SM3, (int)strlen(OES_DIGEST_SM3), method, methodLen);
}

int OES_Digest(unsigned char *data, int dataLen, unsigned char *method, int methodLen,
               unsigned char *digest, int *digestLen)
{
    (void)data, (void)dataLen, (void)method, (void)methodLen, (void)digest, (void)digestLen;
    /* The digest buffer and its length stay untouched, so a caller must look at the result before
       using them. */
    return OES_ERR_NOT_SUPPORTED;
}

int OES_GetSealInfo(unsigned char *seal, int sealLen, unsigned char *sealId, int *sealIdLen,
                    unsigned char *version, int *versionLen, unsigned char *vendorId,
                    int *vendorIdLen, unsigned char *sealType, int *sealTypeLen,
                    unsigned char *sealName, int *sealNameLen, unsigned char *cert, int *certLen,
                    unsigned char *validStart, int *validStartLen, unsigned char *validEnd,
                    int *validEndLen, unsigned char *createDate, int *createDateLen,
                    unsigned char *maker, int *makerLen, unsigned char *signAlg, int *signAlgLen)
{
    (void)seal, (void)sealLen, (void)sealId, (void)sealIdLen, (void)version, (void)versionLen,
        (void)vendorId, (void)vendorIdLen, (void)sealType, (void)sealTypeLen, (void)sealName,
        (void)sealNameLen, (void)cert, (void)certLen, (void)validStart, (void)validStartLen,
        (void)validEnd, (void)validEndLen, (void)createDate, (void)createDateLen, (void)maker,
        (void)makerLen, (void)signAlg, (void)signAlgLen;
    return OES_ERR_NOT_SUPPORTED;
}

int OES_Sign(unsigned char *sealId, int sealIdLen, unsigned char *property, int propertyLen,
             unsigned char *digest, int digestLen, unsigned char *method, int methodLen,
             unsigned char *signTime, int signTimeLen, unsigned char *value, int *valueLen)
{
    (void)sealId, (void)sealIdLen, (void)property, (void)propertyLen, (void)digest,
        (void)digestLen, (void)method, (void)methodLen, (void)signTime, (void)signTimeLen,
        (void)value, (void)valueLen;
    return OES_ERR_NOT_SUPPORTED;
}

int OES_Verify(unsigned char *seal, int sealLen, unsigned char *property, int propertyLen,
               unsigned char *digest, int digestLen, unsigned char *method, int methodLen,
               unsigned char *signTime, int signTimeLen, unsigned char *value, int valueLen,
               int online)
{
    (void)seal, (void)sealLen, (void)property, (void)propertyLen, (void)digest, (void)digestLen,
        (void)method, (void)methodLen, (void)signTime, (void)signTimeLen, (void)value,
        (void)valueLen, (void)online;
    /* The same answer for online and offline checks, since the flag is not looked at. */
    return OES_ERR_NOT_SUPPORTED;
}

#ifndef STUB_NO_CANCEL
/* A loader finds this symbol although the call does nothing; the STUB_NO_CANCEL build lacks the
   symbol itself, which is a different case. */
int OES_CancelSeal(unsigned char *sealId, int sealIdLen)
{
    (void)sealId, (void)sealIdLen;
    return OES_ERR_NOT_SUPPORTED;
}
#endif

#ifndef STUB_NO_OPTIONAL
int OES_Login(unsigned char *pin, int pinLen)
{
    StubConf conf;
    readConf(&conf);
    char line[2200];
    int at = snprintf(line, sizeof line, "login %d ", pinLen);
    /* Stops while two digits and the closing zero still fit. A very long PIN is thus logged in
       part, but the number before it is still the full length; "12" gives "login 2 3132". */
    for (int i = 0; pin && i < pinLen && at < (int)sizeof line - 3; ++i)
        at += snprintf(line + at, sizeof line - (size_t)at, "%02x", pin[i]);
    /* Written before the PIN is checked, so wrong attempts are in the log too. */
    appendCall(&conf, line);
    /* Lengths are compared first, so a mere beginning fails: "123" against "1234" stops at 3 != 4,
       and memcmp() stays within the configured PIN. */
    if (conf.pinSet
        && (pinLen != (int)strlen(conf.pin) || memcmp(pin, conf.pin, (size_t)pinLen) != 0))
        return OES_ERR_WRONG_PIN;
    return OES_OK;
}

int OES_Logout(void)
{
    StubConf conf;
    readConf(&conf);
    /* Logged and answered with success whether or not a login came before, as no session is kept. */
    appendCall(&conf, "logout");
    return OES_OK;
}

int OES_GetSignType(void)
{
    StubConf conf;
    readConf(&conf);
    /* The type is the return value itself, so no error can be reported beside it. */
    return conf.signType;
}
#endif
