/*
 * zel-error.cpp: result codes and their texts.
 *
 * Each failure is recorded twice: on the calling thread (for failures that
 * have no document yet, such as an open) and on the document concerned.
 * zel_get_error_msg() prefers the document's record, then the thread's, and
 * otherwise gives the code's plain text.
 */
#include "zel-imp.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Keeps the latest failure as a code plus a short detail text, and turns both into a message for
// the caller. Failures pass through engine_set_error(), which fills this thread's record and, when
// there is a document, the document's too; engine_fail_caught() first maps a caught MuPDF
// exception to a code. A record without a document must be read on the thread that failed, since
// other threads have their own copy.
static thread_local engine_error t_last_error;

const char *engine_error_text(zel_result code)
{
    switch (code) {
    case ZEL_OK: return "success";
    case ZEL_ERROR_ARGUMENT: return "invalid argument";
    case ZEL_ERROR_OPEN: return "the file cannot be opened";
    case ZEL_ERROR_FORMAT: return "the file is neither a PDF nor an OFD document";
    case ZEL_ERROR_DAMAGED: return "the document is damaged";
    case ZEL_ERROR_PASSWORD: return "the document is protected by a password";
    case ZEL_ERROR_UNSUPPORTED: return "not possible for this kind of document";
    case ZEL_ERROR_NOT_IMPLEMENTED: return "not implemented in this engine yet";
    case ZEL_ERROR_PAGE: return "no such page";
    case ZEL_ERROR_RENDER: return "the page cannot be drawn";
    case ZEL_ERROR_SAVE: return "the document cannot be saved";
    case ZEL_ERROR_MEMORY: return "out of memory";
    case ZEL_ERROR_TOO_LARGE: return "over a size limit";
    case ZEL_ERROR_CLOSED: return "the document has been closed";
    case ZEL_ERROR_INTERNAL: return "internal engine failure";
    case ZEL_ERROR_INCOMPLETE: return "the document has not arrived far enough yet";
    case ZEL_ERROR_READ_ONLY: return "the file is read-only";
    /* Sealing refusals reach the user as they are: in Chinese. */
    case ZEL_ERROR_SEAL_COMPONENT: return "签章组件拒绝了签章";
    case ZEL_ERROR_SEAL_COVERED: return "该签章受其他签章保护，不能删除";
    case ZEL_ERROR_CANCELLED: return "stopped by the caller";
    /* Verification results reach the user as they are: in Chinese. */
    case ZEL_VERIFY_CHANGED: return "文档已被修改";
    case ZEL_VERIFY_BAD_SIGNATURE: return "签名无效";
    case ZEL_VERIFY_CANNOT_VERIFY: return "无法验证签章";
    default: return "unknown error";
    }
}

// Both arguments of a null detail and an empty one end as "", which zel_get_error_msg() takes as
// having no detail. A longer text is cut to the array, still terminated.
static void engine_record(engine_error *e, zel_result code, const char *detail)
{
    e->code = code;
    snprintf(e->detail, sizeof e->detail, "%s", detail ? detail : "");
}

// Returns the code it was given, so a caller can record and return in one statement. A null fmt
// records the code alone.
zel_result engine_set_error(zel_document_s *doc, zel_result code, const char *fmt, ...)
{
    // Formatting ends in this local buffer before either record is written, so the arguments may
    // point into an older record's detail.
    char detail[sizeof t_last_error.detail] = "";
    if (fmt) {
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(detail, sizeof detail, fmt, ap);
        va_end(ap);
    }
    engine_record(&t_last_error, code, detail);
    if (doc)
        engine_record(&doc->error, code, detail);
    return code;
}

// Belongs in an fz_catch block, while the context still holds the exception. The fallback code
// serves whatever is neither a wait for data nor a memory failure.
zel_result engine_fail_caught(zel_document_s *doc, fz_context *ctx, zel_result fallback_code)
{
    if (fz_caught(ctx) == FZ_ERROR_TRYLATER) /* a read past a download's bytes */
        return engine_set_error(doc, ZEL_ERROR_INCOMPLETE, "%s", fz_caught_message(ctx));
    if (fz_caught(ctx) != FZ_ERROR_MEMORY)
        return engine_set_error(doc, fallback_code, "%s", fz_caught_message(ctx));
    engine_budget *budget = doc ? doc->budget : nullptr;
    if (engine_budget_refused(budget)) {
        // The refusal is cleared once reported, or a later memory failure of another cause would
        // be blamed on the budget too.
        engine_budget_clear_refusal(budget);
        // The shift turns bytes into MiB: 268435456 >> 20 gives 256.
        return engine_set_error(doc, ZEL_ERROR_MEMORY,
                                "more than the document's memory budget of %zu MiB (%s)",
                                engine_budget_limit(budget) >> 20, fz_caught_message(ctx));
    }
    return engine_set_error(doc, ZEL_ERROR_MEMORY, "%s", fz_caught_message(ctx));
}

zel_result engine_check_document(zel_document_s *doc)
{
    if (!doc)
        return engine_set_error(nullptr, ZEL_ERROR_ARGUMENT, "null document");
    if (doc->closed)
        return engine_set_error(doc, ZEL_ERROR_CLOSED, "the document was closed");
    return ZEL_OK;
}

void engine_clear_error(zel_document_s *doc)
{
    engine_record(&t_last_error, ZEL_OK, nullptr);
    if (doc)
        engine_record(&doc->error, ZEL_OK, nullptr);
}

static char *engine_strdup(const char *s)
{
    size_t n = strlen(s) + 1;
    char *copy = static_cast<char *>(malloc(n));
    if (copy)
        memcpy(copy, s, n);
    return copy;
}

// The caller owns the returned malloc memory; null means the allocation failed.
extern "C" ZEL_API char *zel_get_error_msg(zel_document_s *doc, zel_result code)
{
    const char *detail = "";
    // A detail is used only if it was recorded for the code asked about, so an older, different
    // failure cannot lend its words.
    if (doc && doc->error.code == code && code != ZEL_OK)
        detail = doc->error.detail;
    else if (t_last_error.code == code && code != ZEL_OK)
        detail = t_last_error.detail;

    const char *text = engine_error_text(code);
    if (!*detail)
        return engine_strdup(text);
    /* A seal component's refusal is shown in the component's own words. */
    if (code == ZEL_ERROR_SEAL_COMPONENT)
        return engine_strdup(detail);
    // The 3 covers ": " and the terminator: "no such page" (12) with "page 9" (6) needs 21 bytes.
    size_t n = strlen(text) + strlen(detail) + 3;
    char *msg = static_cast<char *>(malloc(n));
    if (msg)
        snprintf(msg, n, "%s: %s", text, detail);
    return msg;
}

// With a document, only its own record counts; the thread's is not consulted.
extern "C" ZEL_API zel_result zel_get_last_error(zel_document_s *doc)
{
    return doc ? doc->error.code : t_last_error.code;
}
