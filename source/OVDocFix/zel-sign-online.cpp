/*
 * zel-sign-online.cpp: OCSP and CRL checks of a signer certificate through
 * OpenSSL's HTTP client (see zel-sign-online.h).
 *
 * Addresses come from the certificate, that is from the document: only
 * http and https are followed, each answer is bounded (10 s, 1 MB), and an
 * answer counts only when its signature holds (the OCSP responder's chain
 * to the issuer, the CRL's signature by the issuer).  Anything else is
 * "无法在线验证" (could not check online), never "good".
 *
 * No fz_try lives in this file, so OpenSSL objects are held by owners that
 * free them.
 *
 * libssl is opened when the first https address is fetched: drawing and
 * offline verification, what nearly every run does, never load it (a
 * process that draws one page would otherwise map it and bind its 660
 * symbols at start).
 */
#include "zel-sign-online.h"

#include "zel-sign-crypto.h"
#include "zel.h"

#include <openssl/err.h>
#include <openssl/http.h>
#include <openssl/httperr.h>
#include <openssl/ocsp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <dlfcn.h>
#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <time.h>

#include <chrono>

#include <map>
#include <memory>
#include <mutex>

namespace {

const int kTimeout = 10;              /* seconds per request */
const size_t kMaxAnswer = 1 << 20;    /* bytes per answer */
const long kSkew = 300;               /* seconds of clock difference allowed */

struct x509_free { void operator()(X509 *x) const { X509_free(x); } };
struct bio_free { void operator()(BIO *b) const { BIO_free_all(b); } };
struct req_free { void operator()(OCSP_REQUEST *r) const { OCSP_REQUEST_free(r); } };
struct resp_free { void operator()(OCSP_RESPONSE *r) const { OCSP_RESPONSE_free(r); } };
struct basic_free { void operator()(OCSP_BASICRESP *r) const { OCSP_BASICRESP_free(r); } };
struct crl_free { void operator()(X509_CRL *c) const { X509_CRL_free(c); } };
struct store_free { void operator()(X509_STORE *s) const { X509_STORE_free(s); } };
struct stack_free { void operator()(STACK_OF(X509) *s) const { sk_X509_pop_free(s, X509_free); } };
struct str_free { void operator()(STACK_OF(OPENSSL_STRING) *s) const { X509_email_free(s); } };
using x509_ptr = std::unique_ptr<X509, x509_free>;

x509_ptr read_x509(const std::string &der)
{
    const unsigned char *p = (const unsigned char *)der.data();
    return x509_ptr(d2i_X509(nullptr, &p, (long)der.size()));
}

std::string time_text(const ASN1_TIME *t)
{
    struct tm tm;
    char text[32] = "";
    if (t && ASN1_TIME_to_tm(t, &tm) == 1)
        strftime(text, sizeof text, "%Y%m%d%H%M%SZ", &tm);
    return text;
}

engine_online_answer unknown(const std::string &why)
{
    engine_online_answer a;
    a.state = ENGINE_ONLINE_UNKNOWN;
    a.text = "无法在线验证：" + why;
    return a;
}

bool http_address(const std::string &url)
{
    return url.compare(0, 7, "http://") == 0 || url.compare(0, 8, "https://") == 0;
}

/* The calls of libssl that an https request makes. */
struct tls_calls {
    const SSL_METHOD *(*client_method)(void);
    SSL_CTX *(*ctx_new)(const SSL_METHOD *);
    void (*ctx_free)(SSL_CTX *);
    int (*ctx_set_default_verify_paths)(SSL_CTX *);
    void (*ctx_set_verify)(SSL_CTX *, int, SSL_verify_cb);
    long (*ctrl)(SSL *, int, long, void *);
    int (*set1_host)(SSL *, const char *);
    BIO *(*bio_new_ssl)(SSL_CTX *, int);
};

template <typename F> bool tls_bind(void *lib, const char *name, F *out)
{
    *out = reinterpret_cast<F>(dlsym(lib, name));
    return *out != nullptr;
}

/* libssl's calls, opened once (the library stays for the process); null
 * when it cannot be loaded. */
const tls_calls *tls_library()
{
    static tls_calls calls;
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] {
        void *lib = dlopen("libssl.so.3", RTLD_NOW | RTLD_LOCAL);
        loaded = lib && tls_bind(lib, "TLS_client_method", &calls.client_method) &&
                 tls_bind(lib, "SSL_CTX_new", &calls.ctx_new) &&
                 tls_bind(lib, "SSL_CTX_free", &calls.ctx_free) &&
                 tls_bind(lib, "SSL_CTX_set_default_verify_paths", &calls.ctx_set_default_verify_paths) &&
                 tls_bind(lib, "SSL_CTX_set_verify", &calls.ctx_set_verify) &&
                 tls_bind(lib, "SSL_ctrl", &calls.ctrl) && tls_bind(lib, "SSL_set1_host", &calls.set1_host) &&
                 tls_bind(lib, "BIO_new_ssl", &calls.bio_new_ssl);
    });
    return loaded ? &calls : nullptr;
}

struct ssl_ctx_free {
    void operator()(SSL_CTX *c) const { tls_library()->ctx_free(c); }
};

/* The TLS layer of an https request: the peer verified against the
 * system's roots, with the host's name. */
struct tls_state {
    const tls_calls *tls;
    SSL_CTX *ctx;
    std::string host;
};

BIO *tls_layer(BIO *bio, void *arg, int connect, int detail)
{
    tls_state *tls = static_cast<tls_state *>(arg);
    if (connect && detail) {
        BIO *sbio = tls->tls->bio_new_ssl(tls->ctx, 1);
        SSL *ssl = nullptr;
        if (!sbio || BIO_get_ssl(sbio, &ssl) <= 0 || !ssl) {
            BIO_free(sbio);
            return nullptr;
        }
        /* SSL_set_tlsext_host_name, a macro over SSL_ctrl */
        tls->tls->ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                       const_cast<char *>(tls->host.c_str()));
        tls->tls->set1_host(ssl, tls->host.c_str());
        return BIO_push(sbio, bio);
    }
    if (!connect) {
        BIO *next = BIO_pop(bio);
        if (next && bio != next) {
            BIO_free(bio);
            return next;
        }
    }
    return bio;
}

/* A peer that closes its end while the request is written raises SIGPIPE,
 * whose default action ends the whole program: the signal is held back for
 * this thread while a request runs, and one raised meanwhile is taken off
 * again (unless one was already waiting before). */
class sigpipe_guard
{
public:
    sigpipe_guard()
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~sigpipe_guard()
    {
        if (!was_pending_) {
            const timespec none = {0, 0};
            while (sigtimedwait(&pipe_, nullptr, &none) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    sigpipe_guard(const sigpipe_guard &) = delete;
    sigpipe_guard &operator=(const sigpipe_guard &) = delete;

private:
    sigset_t pipe_, old_;
    bool was_pending_ = false;
};

/* A server that was reached and said nothing within the time allowed. */
std::string no_answer(void)
{
    return "已连接服务器，但 " + std::to_string(kTimeout) + " 秒内没有应答";
}

/* Why a connection failed, in words, from errno. */
std::string connect_failure(int error)
{
    switch (error) {
    case ECONNREFUSED:
        return "服务器拒绝连接";
    case ETIMEDOUT:
        return "连接超时";
    case ENETUNREACH:
        return "网络不可达";
    case EHOSTUNREACH:
        return "主机不可达";
    default:
        return std::string("无法连接服务器（") + strerror(error) + "）";
    }
}

/* What OpenSSL reported, in words; the error queue is emptied.  The first
 * error that says something particular wins.  Once connected, a time-out
 * is a server that took the request and never answered (OpenSSL names it
 * as it names a connection that never came). */
std::string network_failure(bool connected)
{
    std::string found;
    const char *data = nullptr;
    int flags = 0;
    for (unsigned long e; (e = ERR_get_error_all(nullptr, nullptr, nullptr, &data, &flags)) != 0;) {
        if (!found.empty())
            continue;
        const int lib = ERR_GET_LIB(e), reason = ERR_GET_REASON(e);
        if (lib == ERR_LIB_SYS) {
            found = connect_failure(reason);
        } else if (lib == ERR_LIB_SSL) {
            found = reason == SSL_R_CERTIFICATE_VERIFY_FAILED ? "服务器证书不受信任或与地址不符"
                                                              : "TLS 握手失败";
        } else if (lib == ERR_LIB_BIO) {
            if (reason == BIO_R_CONNECT_TIMEOUT || reason == BIO_R_TRANSFER_TIMEOUT)
                found = connected ? no_answer() : "连接超时";
            else if (reason == BIO_R_CONNECT_ERROR || reason == BIO_R_NBIO_CONNECT_ERROR)
                found = "无法连接服务器";
            else if (reason == BIO_R_LOOKUP_RETURNED_NOTHING || reason == BIO_R_AMBIGUOUS_HOST_OR_SERVICE)
                found = "无法解析主机名";
        } else if (lib == ERR_LIB_HTTP) {
            if (reason == HTTP_R_RECEIVED_ERROR || reason == HTTP_R_STATUS_CODE_UNSUPPORTED) {
                const char *code = (flags & ERR_TXT_STRING) && data ? strstr(data, "code=") : nullptr;
                found = "服务器答复错误";
                if (code)
                    found += "（HTTP " + std::string(code + 5, strcspn(code + 5, ",")) + "）";
            } else if (reason == HTTP_R_RETRY_TIMEOUT) {
                found = "等待应答超时";
            } else if (reason == HTTP_R_MAX_RESP_LEN_EXCEEDED || reason == HTTP_R_ASN1_LEN_EXCEEDS_MAX_RESP_LEN) {
                found = "应答超过 1 MB";
            } else if (reason == HTTP_R_SERVER_CANCELED_CONNECTION || reason == HTTP_R_ERROR_RECEIVING ||
                       reason == HTTP_R_FAILED_READING_DATA) {
                found = "服务器中断了连接";
            } else if (reason == HTTP_R_ERROR_SENDING) {
                found = "请求无法发送";
            } else if (reason == HTTP_R_REDIRECTION_NOT_ENABLED || reason == HTTP_R_TOO_MANY_REDIRECTIONS ||
                       reason == HTTP_R_REDIRECTION_FROM_HTTPS_TO_HTTP ||
                       reason == HTTP_R_MISSING_REDIRECT_LOCATION) {
                found = "服务器要求转到别的地址";
            } else if (reason == HTTP_R_TLS_NOT_ENABLED) {
                found = "TLS 不可用";
            } else if (reason != HTTP_R_CONNECT_FAILURE) {
                found = "应答无法读取";
            }
        }
    }
    return found.empty() ? "网络错误" : found;
}

/* The connection to the server, made here rather than by OpenSSL's
 * client: that client takes a refused connection for a passing fault and
 * tries again until its timeout is spent, so that a server that is down
 * cost the whole timeout and read "connect timeout".  (A probe before the
 * client's own connection would not do: a server that serves one
 * connection at a time, as openssl ocsp does, would wait on the probe.)
 * Null with the reason. */
BIO *connect_to(const char *host, const char *port, std::string *why)
{
    BIO *bio = BIO_new(BIO_s_connect());
    if (!bio || BIO_set_conn_hostname(bio, host) <= 0 || BIO_set_conn_port(bio, port) <= 0 ||
        BIO_set_nbio(bio, 1) <= 0) {
        BIO_free_all(bio);
        ERR_clear_error();
        *why = "无法建立连接";
        return nullptr;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeout);
    for (;;) {
        ERR_clear_error();
        if (BIO_do_connect(bio) > 0)
            return bio;
        int fd = -1;
        if (!BIO_should_retry(bio) || BIO_get_fd(bio, &fd) < 0 || fd < 0)
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p = {fd, POLLOUT, 0};
        int n = left.count() > 0 ? poll(&p, 1, (int)left.count()) : 0;
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0) {
            BIO_free_all(bio);
            ERR_clear_error();
            *why = "连接超时";
            return nullptr;
        }
    }
    BIO_free_all(bio);
    *why = network_failure(false);
    return nullptr;
}

/* One request: a GET, or a POST of body; false with the reason. */
bool fetch(const std::string &url, const std::string *body, std::string *out, std::string *why)
{
    char *host = nullptr, *port = nullptr, *path = nullptr;
    int ssl = 0;
    if (!OSSL_HTTP_parse_url(url.c_str(), &ssl, nullptr, &host, &port, nullptr, &path, nullptr, nullptr)) {
        ERR_clear_error();
        *why = "地址无法识别：" + url;
        return false;
    }
    const tls_calls *calls = ssl ? tls_library() : nullptr;
    if (ssl && !calls) {
        *why = "无法取得 " + url + "：无法载入 libssl.so.3";
        OPENSSL_free(host);
        OPENSSL_free(port);
        OPENSSL_free(path);
        return false;
    }
    std::unique_ptr<SSL_CTX, ssl_ctx_free> ctx(ssl ? calls->ctx_new(calls->client_method()) : nullptr);
    tls_state tls = {calls, ctx.get(), host};
    if (ctx) {
        calls->ctx_set_default_verify_paths(ctx.get());
        calls->ctx_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
    }
    std::unique_ptr<BIO, bio_free> req(body ? BIO_new_mem_buf(body->data(), (int)body->size()) : nullptr);
    /* Through a proxy, OpenSSL's client connects to the proxy itself. */
    const bool direct = !OSSL_HTTP_adapt_proxy(nullptr, nullptr, host, ssl);
    std::unique_ptr<BIO, bio_free> connection(direct ? connect_to(host, port, why) : nullptr);
    if (direct && !connection) {
        *why = "无法取得 " + url + "：" + *why;
        OPENSSL_free(host);
        OPENSSL_free(port);
        OPENSSL_free(path);
        return false;
    }
    sigpipe_guard quiet_pipe;
    BIO *answer = OSSL_HTTP_transfer(nullptr, host, port, path, ssl, nullptr, nullptr, connection.get(), nullptr,
                                     ssl ? tls_layer : nullptr, &tls, 0, nullptr,
                                     body ? "application/ocsp-request" : nullptr, req.get(), nullptr,
                                     1, kMaxAnswer, kTimeout, 0);
    OPENSSL_free(host);
    OPENSSL_free(port);
    OPENSSL_free(path);
    if (!answer) {
        *why = "无法取得 " + url + "：" + network_failure(direct);
        return false;
    }
    out->clear();
    char buf[16384];
    int n;
    while ((n = BIO_read(answer, buf, sizeof buf)) > 0 && out->size() <= kMaxAnswer)
        out->append(buf, (size_t)n);
    BIO_free_all(answer);
    if (out->size() > kMaxAnswer) {
        *why = "应答超过 1 MB：" + url;
        return false;
    }
    return true;
}

/* The certificate that issued cert, among the candidates. */
x509_ptr find_issuer(X509 *cert, const std::vector<std::string> &candidates)
{
    for (const std::string &der : candidates) {
        x509_ptr c = read_x509(der);
        if (c && X509_check_issued(c.get(), cert) == X509_V_OK)
            return c;
    }
    return x509_ptr();
}

engine_online_answer ask_ocsp(X509 *cert, X509 *issuer, const std::string &url)
{
    std::unique_ptr<OCSP_REQUEST, req_free> req(OCSP_REQUEST_new());
    OCSP_CERTID *id = OCSP_cert_to_id(nullptr, cert, issuer);
    if (!req || !id || !OCSP_request_add0_id(req.get(), id) ||
        !OCSP_request_add1_nonce(req.get(), nullptr, -1))
        return unknown("OCSP 请求无法生成");
    unsigned char *der = nullptr;
    int n = i2d_OCSP_REQUEST(req.get(), &der);
    std::string body(n > 0 ? (const char *)der : "", n > 0 ? (size_t)n : 0);
    OPENSSL_free(der);
    std::string answer, why;
    if (!fetch(url, &body, &answer, &why))
        return unknown(why);
    const unsigned char *p = (const unsigned char *)answer.data();
    std::unique_ptr<OCSP_RESPONSE, resp_free> resp(d2i_OCSP_RESPONSE(nullptr, &p, (long)answer.size()));
    if (!resp || OCSP_response_status(resp.get()) != OCSP_RESPONSE_STATUS_SUCCESSFUL)
        return unknown("OCSP 应答无效");
    std::unique_ptr<OCSP_BASICRESP, basic_free> basic(OCSP_response_get1_basic(resp.get()));
    if (!basic || OCSP_check_nonce(req.get(), basic.get()) != 1)
        return unknown("OCSP 应答没有带回请求的随机数");
    std::unique_ptr<X509_STORE, store_free> store(X509_STORE_new());
    std::unique_ptr<STACK_OF(X509), stack_free> extra(sk_X509_new_null());
    X509_STORE_add_cert(store.get(), issuer);
    X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
    if (OCSP_basic_verify(basic.get(), extra.get(), store.get(), 0) != 1) {
        ERR_clear_error();
        return unknown("OCSP 应答的签名无法验证");
    }
    int status = -1, reason = -1;
    ASN1_GENERALIZEDTIME *revoked = nullptr, *this_update = nullptr, *next_update = nullptr;
    if (!OCSP_resp_find_status(basic.get(), id, &status, &reason, &revoked, &this_update, &next_update))
        return unknown("OCSP 应答没有该证书的状态");
    if (!OCSP_check_validity(this_update, next_update, kSkew, -1)) {
        ERR_clear_error();
        return unknown("OCSP 应答不在有效时间内");
    }
    engine_online_answer a;
    if (status == V_OCSP_CERTSTATUS_GOOD) {
        a.state = ENGINE_ONLINE_GOOD;
        a.text = "online: good (OCSP, " + time_text(this_update) + ")";
    } else if (status == V_OCSP_CERTSTATUS_REVOKED) {
        a.state = ENGINE_ONLINE_REVOKED;
        a.text = "证书已被吊销（OCSP）：" + time_text(revoked) +
                 (reason >= 0 ? std::string("，") + OCSP_crl_reason_str(reason) : std::string());
    } else {
        return unknown("OCSP 应答：证书状态未知");
    }
    return a;
}

/* CRLs read in this process, by address, until their next update. */
std::mutex crl_mutex;
std::map<std::string, std::pair<std::string, time_t>> crl_cache;

bool cached_crl(const std::string &url, std::string *der)
{
    std::lock_guard<std::mutex> lock(crl_mutex);
    auto it = crl_cache.find(url);
    if (it == crl_cache.end() || it->second.second <= time(nullptr))
        return false;
    *der = it->second.first;
    return true;
}

void keep_crl(const std::string &url, const std::string &der, const ASN1_TIME *next)
{
    struct tm tm;
    if (!next || ASN1_TIME_to_tm(next, &tm) != 1)
        return;
    std::lock_guard<std::mutex> lock(crl_mutex);
    crl_cache[url] = {der, timegm(&tm)};
}

engine_online_answer ask_crl(X509 *cert, X509 *issuer, const std::string &url)
{
    std::string der, why;
    bool cached = cached_crl(url, &der);
    if (!cached && !fetch(url, nullptr, &der, &why))
        return unknown(why);
    const unsigned char *p = (const unsigned char *)der.data();
    std::unique_ptr<X509_CRL, crl_free> crl(d2i_X509_CRL(nullptr, &p, (long)der.size()));
    if (!crl || X509_NAME_cmp(X509_CRL_get_issuer(crl.get()), X509_get_subject_name(issuer)) != 0 ||
        X509_CRL_verify(crl.get(), X509_get0_pubkey(issuer)) != 1) {
        ERR_clear_error();
        return unknown("CRL 无效或不是签发者签发的");
    }
    const ASN1_TIME *next = X509_CRL_get0_nextUpdate(crl.get());
    if (!next || X509_cmp_time(next, nullptr) <= 0)
        return unknown("CRL 已过期");
    if (!cached)
        keep_crl(url, der, next);
    X509_REVOKED *entry = nullptr;
    engine_online_answer a;
    if (X509_CRL_get0_by_cert(crl.get(), &entry, cert) == 1 && entry) {
        a.state = ENGINE_ONLINE_REVOKED;
        ASN1_ENUMERATED *code = (ASN1_ENUMERATED *)X509_REVOKED_get_ext_d2i(entry, NID_crl_reason, nullptr, nullptr);
        long reason = code ? ASN1_ENUMERATED_get(code) : -1;
        ASN1_ENUMERATED_free(code);
        a.text = "证书已被吊销（CRL）：" + time_text(X509_REVOKED_get0_revocationDate(entry)) +
                 (reason >= 0 ? std::string("，") + OCSP_crl_reason_str(reason) : std::string());
    } else {
        a.state = ENGINE_ONLINE_GOOD;
        a.text = "online: good (CRL, " + time_text(X509_CRL_get0_lastUpdate(crl.get())) + ")";
    }
    ERR_clear_error();
    return a;
}

/* The first http(s) address of the CRL distribution points. */
std::string crl_address(X509 *cert)
{
    STACK_OF(DIST_POINT) *points =
        (STACK_OF(DIST_POINT) *)X509_get_ext_d2i(cert, NID_crl_distribution_points, nullptr, nullptr);
    std::string found;
    for (int i = 0; points && found.empty() && i < sk_DIST_POINT_num(points); i++) {
        DIST_POINT *dp = sk_DIST_POINT_value(points, i);
        if (!dp->distpoint || dp->distpoint->type != 0)
            continue;
        GENERAL_NAMES *names = dp->distpoint->name.fullname;
        for (int j = 0; found.empty() && j < sk_GENERAL_NAME_num(names); j++) {
            GENERAL_NAME *g = sk_GENERAL_NAME_value(names, j);
            if (g->type != GEN_URI)
                continue;
            std::string url((const char *)ASN1_STRING_get0_data(g->d.uniformResourceIdentifier),
                            (size_t)ASN1_STRING_length(g->d.uniformResourceIdentifier));
            if (http_address(url))
                found = url;
        }
    }
    sk_DIST_POINT_pop_free(points, DIST_POINT_free);
    return found;
}

std::string ocsp_address(X509 *cert)
{
    std::unique_ptr<STACK_OF(OPENSSL_STRING), str_free> list(X509_get1_ocsp(cert));
    for (int i = 0; list && i < sk_OPENSSL_STRING_num(list.get()); i++) {
        std::string url = sk_OPENSSL_STRING_value(list.get(), i);
        if (http_address(url))
            return url;
    }
    return std::string();
}

} // namespace

engine_online_answer engine_online_check(const std::string &signer,
                                         const std::vector<std::string> &pool)
{
    x509_ptr cert = read_x509(signer);
    if (!cert) {
        ERR_clear_error();
        return unknown("签名证书无法读取");
    }
    std::string ocsp = ocsp_address(cert.get()), crl = crl_address(cert.get());
    if (ocsp.empty() && crl.empty())
        return unknown("证书没有 http 或 https 的 OCSP 或 CRL 地址");
    std::vector<std::string> candidates = pool;
    for (const std::string &der : sesc_trust_certs(sesc_trust_folder()))
        candidates.push_back(der);
    x509_ptr issuer = find_issuer(cert.get(), candidates);
    ERR_clear_error();
    if (!issuer)
        return unknown("找不到签发该证书的证书");
    return ocsp.empty() ? ask_crl(cert.get(), issuer.get(), crl) : ask_ocsp(cert.get(), issuer.get(), ocsp);
}

engine_online_answer engine_online_answer_for(const engine_online_source &source, const std::string &signer,
                                             const std::vector<std::string> &pool)
{
    if (source.prepare) {
        source.prepare->signer = signer;
        source.prepare->pool = pool;
        source.prepare->asked = false;
        return unknown("尚未询问");
    }
    if (source.given) {
        if (!source.given->asked)
            return unknown("尚未询问");
        if (source.given->signer != signer)
            return unknown("应答属于另一签名证书");
        return source.given->answer;
    }
    return engine_online_check(signer, pool);
}

extern "C" {

ZEL_API int zel_online_ask(zel_online_s *request)
{
    if (!request)
        return ENGINE_ONLINE_UNKNOWN;
    request->answer = engine_online_check(request->signer, request->pool);
    request->asked = true;
    return request->answer.state;
}

ZEL_API void zel_online_free(zel_online_s *request)
{
    delete request;
}

} /* extern "C" */
