// The PDF signature tests' own small PDF writer and signer: a two-page PDF
// written by hand, incremental updates appended to it, and signature fields
// whose /Contents is a CMS made with OpenSSL over the byte ranges (SM2 CMS,
// which OpenSSL 3.0 cannot make, is assembled from DER by hand).
#ifndef PDFSIGTEST_H
#define PDFSIGTEST_H

#include "sealtest.h"

#include <QMap>
#include <QRegularExpression>

#include <openssl/bio.h>
#include <openssl/cms.h>

#include <functional>

namespace PdfSigTest {

using SealTest::Key;
using SealTest::Signer;

// Objects 1 catalogue, 2 pages, 3 and 5 pages of 300 x 200 pt, 4 and 6
// their contents.  The next free object number is 7.
inline QByteArray object(int num, const QByteArray &body)
{
    return QByteArray::number(num) + " 0 obj\n" + body + "\nendobj\n";
}

inline QByteArray streamBody(const QByteArray &data)
{
    return "<< /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

inline QByteArray pageBody(int contents, const QByteArray &annots = QByteArray())
{
    return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents " +
        QByteArray::number(contents) + " 0 R" + (annots.isEmpty() ? QByteArray() : " /Annots " + annots) +
        " >>";
}

// Writes objects and a cross-reference table after `head` (empty: a new
// file); `prev` is the offset of the previous table, or -1.
inline QByteArray withSection(const QByteArray &head, const QMap<int, QByteArray> &objects, int size,
    qint64 prev)
{
    QByteArray out = head.isEmpty() ? QByteArray("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n") : head + "\n";
    QMap<int, qint64> offsets;
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        offsets[it.key()] = out.size();
        out += object(it.key(), it.value());
    }
    const qint64 xref = out.size();
    out += "xref\n";
    if (head.isEmpty())
        out += "0 1\n0000000000 65535 f \n";
    for (auto it = offsets.begin(); it != offsets.end(); ++it)
        out += QByteArray::number(it.key()) + " 1\n" +
            QByteArray::number(it.value()).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(size) + " /Root 1 0 R" +
        (prev >= 0 ? " /Prev " + QByteArray::number(prev) : QByteArray()) + " >>\nstartxref\n" +
        QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

inline qint64 lastXref(const QByteArray &file)
{
    const int at = file.lastIndexOf("startxref");
    return file.mid(at + 9).trimmed().split('\n').value(0).trimmed().toLongLong();
}

inline QByteArray basePdf()
{
    QMap<int, QByteArray> o;
    o[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    o[2] = "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>";
    o[3] = pageBody(4);
    o[4] = streamBody("0 0 1 rg 50 50 100 80 re f");
    o[5] = pageBody(6);
    o[6] = streamBody("1 0 0 rg 10 10 30 30 re f");
    return withSection(QByteArray(), o, 7, -1);
}

// Appends an incremental update.
inline QByteArray update(const QByteArray &file, const QMap<int, QByteArray> &objects, int size)
{
    return withSection(file, objects, size, lastXref(file));
}

enum class Cms { Rsa, Ec, Sm2, NoCertificate, WrongDigest, Sha1 };

inline X509 *x509Of(const QByteArray &der)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
    return d2i_X509(nullptr, &p, der.size());
}

inline QByteArray derOfCms(CMS_ContentInfo *cms)
{
    unsigned char *der = nullptr;
    const int n = i2d_CMS_ContentInfo(cms, &der);
    QByteArray out(reinterpret_cast<const char *>(der), n);
    OPENSSL_free(der);
    return out;
}

// An SM2 SignedData over data, with signed attributes, by hand.
inline QByteArray sm2Cms(const Signer &s, const QByteArray &data)
{
    using namespace SealTest;
    X509 *cert = x509Of(s.signerCert);
    unsigned char *issuer = nullptr;
    const int issuerLen = i2d_X509_NAME(X509_get_issuer_name(cert), &issuer);
    const QByteArray issuerDer(reinterpret_cast<const char *>(issuer), issuerLen);
    OPENSSL_free(issuer);
    const long serial = ASN1_INTEGER_get(X509_get0_serialNumber(cert));
    X509_free(cert);
    const QByteArray sm3 = seq({oid("1.2.156.10197.1.401")});
    const QByteArray attrs = seq({seq({oid("1.2.840.113549.1.9.3"), seq({oid("1.2.840.113549.1.7.1")}, 0x31)}),
                                     seq({oid("1.2.840.113549.1.9.5"),
                                         seq({tlv(0x17, "240506070809Z")}, 0x31)}),
                                     seq({oid("1.2.840.113549.1.9.4"), seq({octets(digest(data))}, 0x31)})},
        0x31);
    const QByteArray signature = signWith(s.signerKey, attrs);
    QByteArray signedAttrs = attrs;
    signedAttrs[0] = char(0xa0);
    const QByteArray signerInfo = seq({integer(1), seq({issuerDer, integer(serial)}), sm3, signedAttrs,
        seq({oid("1.2.156.10197.1.501")}), octets(signature)});
    const QByteArray signedData = seq({integer(1), seq({sm3}, 0x31), seq({oid("1.2.840.113549.1.7.1")}),
        tlv(0xa0, s.signerCert), seq({signerInfo}, 0x31)});
    return seq({oid("1.2.840.113549.1.7.2"), tlv(0xa0, signedData)});
}

inline QByteArray cmsOf(const Signer &s, Cms kind, const QByteArray &data)
{
    if (kind == Cms::Sm2)
        return sm2Cms(s, data);
    X509 *cert = x509Of(s.signerCert);
    const QByteArray signedData = kind == Cms::WrongDigest ? data + "x"
        : kind == Cms::Sha1                                 ? SealTest::digest(data, EVP_sha1())
                                                            : data;
    BIO *in = BIO_new_mem_buf(signedData.constData(), signedData.size());
    unsigned flags = CMS_BINARY | (kind == Cms::Sha1 ? 0 : CMS_DETACHED) |
        (kind == Cms::NoCertificate ? CMS_NOCERTS : 0);
    CMS_ContentInfo *cms = CMS_sign(cert, s.signerKey.get(), nullptr, in, flags);
    QByteArray out = cms ? derOfCms(cms) : QByteArray();
    CMS_ContentInfo_free(cms);
    BIO_free(in);
    X509_free(cert);
    return out;
}

// How the byte range is declared, from the place of /Contents' string
// [a, b) and the file's length; the default covers the whole file.
using RangeOf = std::function<QList<qint64>(qint64 a, qint64 b, qint64 length)>;

struct Signature {
    Cms kind = Cms::Rsa;
    QByteArray subFilter = "adbe.pkcs7.detached";
    int contentsBytes = 8192;
    RangeOf range;
    int page = 3; // the page object the widget lies on
    QByteArray rect = "[20 20 120 70]";
};

// Appends a signed revision: a field-and-widget (object `first`), its /V
// (first + 1), the page and the catalogue rewritten to name it.
inline QByteArray sign(const QByteArray &file, const Signer &signer, const Signature &how, int first = 7,
    const QByteArray &fields = QByteArray())
{
    QMap<int, QByteArray> o;
    const QByteArray w = QByteArray::number(first) + " 0 R";
    o[first] = "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Sig" + QByteArray::number(first) + ") /V " +
        QByteArray::number(first + 1) + " 0 R /Rect " + how.rect + " /P " + QByteArray::number(how.page) +
        " 0 R /F 4 >>";
    o[first + 1] = "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /" + how.subFilter +
        " /ByteRange [0 0000000000 0000000000 0000000000] /Contents <" +
        QByteArray(how.contentsBytes * 2, '0') + "> /M (D:20240506070809Z) >>";
    o[how.page] = pageBody(how.page == 3 ? 4 : 6, "[" + w + "]");
    o[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields + (fields.isEmpty() ? "" : " ") +
        w + "] /SigFlags 3 >> >>";
    QByteArray out = update(file, o, first + 2);
    const qint64 a = out.indexOf("/Contents <", file.size()) + 10;
    const qint64 b = out.indexOf('>', a) + 1;
    QList<qint64> r = how.range ? how.range(a, b, out.size()) : QList<qint64>{0, a, b, out.size() - b};
    QByteArray text;
    for (qint64 v : r)
        text += QByteArray::number(v) + " ";
    text.chop(1);
    const int at = out.indexOf("[0 0000000000 0000000000 0000000000]", file.size());
    out.replace(at + 1, 34, text.leftJustified(34, ' '));
    QByteArray data = out.mid(int(r[0]), int(r[1]));
    data += out.mid(int(r[2]), int(r[3]));
    const QByteArray hex = cmsOf(signer, how.kind, data).toHex();
    out.replace(int(a) + 1, hex.size(), hex);
    return out;
}

} // namespace PdfSigTest

#endif
