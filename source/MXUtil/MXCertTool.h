/*
 * Offers the contents of a certificate as text, times and raw key bytes. open() has to come first,
 * and the getters describe a complete certificate only when it returned true. They copy members
 * and do not go back to the ASN.1 tree, so they keep working after close(). Binary values given as
 * text are hex digits without separators, and the validity times come in two forms that must not
 * be mixed.
 */
#ifndef MXCERTTOOL_H
#define MXCERTTOOL_H

#include "MXUtil_global.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

class MXAsn;
class MXAsnBlock;

// Reads one DER-encoded X.509 certificate and keeps what it read.  The
// bytes come from documents (signers' certificates), so they are outside
// input: a certificate that does not parse leaves the fields read so far.
class MXUTIL_EXPORT MXCertTool : public QObject
{
    Q_OBJECT
public:
    explicit MXCertTool(QObject *parent = nullptr);
    ~MXCertTool() override;

    // The buffer stays the caller's; the bytes of an accepted certificate are copied into m_raw.
    Q_INVOKABLE bool open(unsigned char *puchCertInfo, int iCertInfoLen);
    Q_INVOKABLE void close();
    Q_INVOKABLE void dump();

    Q_INVOKABLE QDateTime fromUTCTime(QString value);
    Q_INVOKABLE QDateTime fromGeneralizedTime(QString value);
    Q_INVOKABLE int InterchangeEndianOrder(unsigned char *buffer, unsigned int length);

    Q_INVOKABLE QString version() const;
    Q_INVOKABLE QString serialNumber() const { return m_serialNumber; }
    Q_INVOKABLE QString algName() const { return m_algName; }
    Q_INVOKABLE QString getIssuerC() const { return m_issuerC; }
    Q_INVOKABLE QString getIssuerS() const { return m_issuerS; }
    Q_INVOKABLE QString getIssuerL() const { return m_issuerL; }
    Q_INVOKABLE QString getIssuerO() const { return m_issuerO; }
    Q_INVOKABLE QString getIssuerOU() const { return m_issuerOU; }
    Q_INVOKABLE QString getIssuerCN() const { return m_issuerCN; }
    Q_INVOKABLE QString getSubjectCN() const { return m_subjectCN; }
    Q_INVOKABLE QString getSubjectC() const { return m_subjectC; }
    Q_INVOKABLE QString getSubjectS() const { return m_subjectS; }
    Q_INVOKABLE QString getSubjectL() const { return m_subjectL; }
    Q_INVOKABLE QString getSubjectE() const { return m_subjectE; }
    Q_INVOKABLE QString getSubjectO() const { return m_subjectO; }
    Q_INVOKABLE QString getSubjectOU() const { return m_subjectOU; }
    Q_INVOKABLE QString getSubjectDC() const { return m_subjectDC; }
    Q_INVOKABLE QString getIssuerDN() const;
    Q_INVOKABLE QString getSubjectDN() const;
    // Validity as the wall-clock time of UTC+08:00, marked UTC (the form
    // the dialogs show).
    Q_INVOKABLE QDateTime notBefore() const;
    Q_INVOKABLE QDateTime notAfter() const;
    // The true instants, for comparisons with the current time.
    Q_INVOKABLE QDateTime notBeforeUtc() const { return m_notBefore; }
    Q_INVOKABLE QDateTime notAfterUtc() const { return m_notAfter; }
    Q_INVOKABLE QString pubkey() const;
    Q_INVOKABLE QByteArray getPublicKeyData() const { return m_publicKey; }
    Q_INVOKABLE QString getIssuerUniqueID() const { return m_issuerUniqueId; }
    Q_INVOKABLE QString getSubjectUniqueID() const { return m_subjectUniqueId; }
    Q_INVOKABLE QString getSubjectPublicKeyAlgorithm1() const { return m_publicKeyAlgorithm; }
    // The OID found in the algorithm parameters, such as the curve of an elliptic-curve key;
    // parameters of another type are not stored.
    Q_INVOKABLE QString getSubjectPublicKeyAlgorithm2() const { return m_publicKeyParameter; }
    Q_INVOKABLE QString getBasicConstraints() const { return m_basicConstraints; }
    Q_INVOKABLE QString getKeyUsage() const { return m_keyUsage; }
    Q_INVOKABLE QString getCRLDistribution() const { return m_crlDistribution; }
    // Gives the authority key identifier, which points to the issuer's key; the certificate's own
    // is getSubjectKeyIdentifier().
    Q_INVOKABLE QString getKeyIdentifier() const { return m_authorityKeyId; }
    Q_INVOKABLE QString getSubjectKeyIdentifier() const { return m_subjectKeyId; }
    // A fixed name for the digest behind getFingerPrintValue(); it has to change together with the
    // hash used in open().
    Q_INVOKABLE QString getFingerPrint() const { return QStringLiteral("sha1"); }
    Q_INVOKABLE QString getFingerPrintValue() const { return m_fingerprint.toLower(); }
    // The bytes of the last open that parsed as a certificate (DER); empty
    // otherwise.
    QByteArray certificateData() const { return m_raw; }

private:
    // Picks the issuer or the subject members in readName(), so that one walk serves both names.
    enum class NameKind { Issuer, Subject };

    bool parseTBSCertificate(MXAsnBlock *block);
    bool readName(MXAsnBlock *name, NameKind kind);
    bool readValidity(MXAsnBlock *validity);
    bool readValidityTime(MXAsnBlock *time, const char *valueStep, const char *step,
        const char *debugLabel, QDateTime *out);
    bool readPublicKey(MXAsnBlock *info);
    bool readExtensions(MXAsnBlock *extensions);
    void readExtension(const QString &oid, const QByteArray &value);
    QString decodeText(MXAsnBlock *value);
    QDateTime instantFromText(int tag, const QString &value) const;

    // Replaced only after a full parse, whereas the certificate fields are stored as the walk
    // reaches them.
    QByteArray m_raw;
    // Created in the constructor with this object as its parent; it holds the tree from a
    // successful open() until close().
    MXAsn *m_asn = nullptr;
    // The encoded number, one below the name: 0 is v1, 1 is v2 and 2 is v3.
    int m_version = 0;
    QString m_serialNumber;
    QString m_algName;
    QString m_issuerC, m_issuerS, m_issuerL, m_issuerO, m_issuerOU, m_issuerCN;
    QString m_subjectCN, m_subjectC, m_subjectS, m_subjectL, m_subjectE, m_subjectO, m_subjectOU,
        m_subjectDC;
    QString m_issuerUniqueId, m_subjectUniqueId;
    QDateTime m_notBefore, m_notAfter; // true instants, UTC
    QString m_publicKeyAlgorithm, m_publicKeyParameter;
    QByteArray m_publicKey;
    QString m_basicConstraints, m_keyUsage, m_crlDistribution, m_authorityKeyId, m_subjectKeyId;
    // Kept in upper case and lowered by the getter.
    QString m_fingerprint;
};

#endif // MXCERTTOOL_H
