/*
 * Turns a result code into a fixed text by searching a constant table from the start. Codes come
 * from the component's API header, and the texts are string literals, so a returned pointer stays
 * valid and must not be freed.
 */
#include "oes-errors.h"

#include "oes_api.h"

namespace oes {

namespace {

struct CodeText
{
    long code;
    const char *text;
};

// One row per code; with a duplicate the first row would win. The wording separates a signature
// found invalid (签章无效) from a check that could not be completed (无法验证), so a new row should start
// with the prefix that fits its outcome.
const CodeText kTexts[] = {
    { OES_OK, "成功" },
    { OES_ERR_ARGUMENT, "参数错误" },
    { OES_ERR_BUFFER_TOO_SMALL, "缓冲区太小" },
    { OES_ERR_OUT_OF_MEMORY, "内存不足" },
    { OES_ERR_INTERNAL, "签章组件内部错误" },
    { OES_ERR_NOT_SUPPORTED, "签章组件不支持该操作" },
    { OES_ERR_UNSUPPORTED_PICTURE, "不支持该印章图片格式" },
    { OES_ERR_UNKNOWN_METHOD, "不支持该算法" },
    { OES_ERR_MALFORMED_SEAL, "印章数据格式错误" },
    { OES_ERR_NOT_LOGGED_IN, "尚未登录，请先输入印章口令" },
    { OES_ERR_WRONG_PIN, "印章口令错误" },
    { OES_ERR_SEAL_NOT_FOUND, "找不到该印章" },
    { OES_ERR_STORE, "无法读写印章库" },
    { OES_ERR_STORE_EMPTY, "印章库中没有印章" },
    { OES_ERR_SEAL_EXPIRED, "印章不在有效期内" },
    { OES_ERR_CERT_EXPIRED, "签章人证书不在有效期内" },
    { OES_ERR_KEY_UNREADABLE, "印章私钥文件不是普通文件或无法读取" },
    { OES_ERR_SIGNER_UNTRUSTED, "签章有效，但签章人证书不受信任" },
    { OES_ERR_DIGEST_MISMATCH, "签章无效：文档摘要与签名值不符，文档已被修改" },
    { OES_ERR_PROPERTY_MISMATCH, "签章无效：签名属性与签名值不符" },
    { OES_ERR_TIME_MISMATCH, "签章无效：签章时间与签名值不符" },
    { OES_ERR_METHOD_MISMATCH, "签章无效：签名算法与签名值不符" },
    { OES_ERR_SEAL_MISMATCH, "签章无效：印章与签名值中的印章不符" },
    { OES_ERR_SIGNATURE_INVALID, "签章无效：签章人的签名值错误" },
    { OES_ERR_SEAL_SIGNATURE_INVALID, "签章无效：印章的制章人签名错误" },
    { OES_ERR_SIGNER_NOT_IN_SEAL, "签章无效：签章人证书不在印章的签章人列表中" },
    { OES_ERR_CERT_NOT_VALID_AT_SIGN_TIME, "签章无效：签章时签章人证书不在有效期内" },
    { OES_ERR_SEAL_NOT_VALID_AT_SIGN_TIME, "签章无效：签章时印章不在有效期内" },
    { OES_ERR_CHAIN_INVALID, "签章无效：证书链验证失败" },
    { OES_ERR_MALFORMED_VALUE, "无法验证：签名值格式错误" },
    { OES_ERR_UNSUPPORTED_VERSION, "无法验证：不支持该版本的签名值" },
    { OES_ERR_UNSUPPORTED_ALGORITHM, "无法验证：不支持该签名算法" },
    { OES_ERR_BAD_CERTIFICATE, "无法验证：证书无法读取" },
    { OES_ERR_ONLINE_UNAVAILABLE, "无法验证：在线验证不可用" },
};

} // namespace

const char *errorText(long code)
{
    for (const CodeText &entry : kTexts)
        if (entry.code == code)
            return entry.text;
    // Callers need a text of their own for this case before using the result as a string.
    return nullptr;
}

} // namespace oes
