#ifndef MXDOCSIGNATUREMANAGER_H
#define MXDOCSIGNATUREMANAGER_H

#include "MXDoc_global.h"
#include "MXSealRecords.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVector>

#include <memory>

class MXDocument;

// An online question about one signer certificate (whether its issuer
// revoked it), apart from the document it came from.  ask() waits on the
// network (10 s and 1 MB per answer at most) and may run on any thread,
// one at a time; the question is freed by whoever lets go of it last.
class MXDOC_EXPORT MXOnlineQuestion
{
public:
    virtual ~MXOnlineQuestion() = default;
    virtual void ask() = 0;
};

// One signature or seal of a document as the signature list shows it.  The
// default record (empty texts, QRect()) stands for "no such signature":
// a listed record always has a company.
struct MXSignatureInfo
{
    QString signName; // the seal's name; for a "Sign" the signer's
    QString company;  // the provider that made the signature
    QString version;
    QString flag;     // the signature's ID in the document
    QString type;     // "Seal" or "Sign"
    QString signer;   // common name of the signer's certificate
    QString signDate; // "YYYYMMDDhhmmssZ", UTC, as the engine gives it
    QString pages;    // 1-based pages carrying the seal, "2,3,4"; empty for none
    QRect rect;       // the seal on the first of those pages (page pixels); QRect() for none
    // The last verification of this signature in this session: an
    // enVerifyState, or -1 while it has not been verified; the reason
    // when it is not intact.
    int verifyState = -1;
    QString verifyReason;
};

// The signatures and seals of one document: the list the signature view
// shows, the hit test of the page view, sealing, seal deletion and
// verification.  The document is the manager's Qt parent.  Results come
// back by value or by the signals below; the manager shows no messages.
//
// Points are page pixels at zoom 1 without rotation, from the page's top
// left corner; pages count from 1.
class MXDOC_EXPORT MXDocSignatureManager : public QObject
{
    Q_OBJECT
public:
    explicit MXDocSignatureManager(MXDocument *doc);
    ~MXDocSignatureManager() override;

    MXDocument *document() const { return m_doc; }

    // Whether a signature shows its seal under the point.
    virtual bool hasSign(int page, QPoint point) = 0;
    // Verifies the signature under the point with the record's component;
    // a new stVerifySignData the caller deletes (also for a signature that
    // could not be checked: its report says why), or null (see the signals).
    virtual void *verifySignature(int page, QPoint point, stSignature *sign, bool online) = 0;
    // The online check in two steps, so that nobody holds the document
    // while the network answers: the question of the signature under the
    // point (its offline checks made), to be asked on any thread with
    // MXOnlineQuestion::ask(); then the verification with that answer,
    // as verifySignature(..., true) gives it.  Null from the first step when
    // the offline checks fail or there is nothing to ask (verifySignature
    // tells the verdict at once then); by default there is never a
    // question, and the second step is verifySignature(..., true).
    virtual std::shared_ptr<MXOnlineQuestion> prepareOnlineCheck(int page, QPoint point, stSignature *sign);
    virtual void *verifySignatureAnswered(int page, QPoint point, stSignature *sign,
                                          const std::shared_ptr<MXOnlineQuestion> &answered);
    // Removes the seal under the point; empty, or the reason it was refused.
    virtual QString deleteSignature(int page, QPoint point, stSignature *sign) = 0;
    // Removes every seal whose provider is among the components.
    virtual void deleteAllSignature(QVector<stOESinterface *> &components) = 0;
    // Seals: mode 0 by the record's position mode, mode 1 a cross-page seal
    // (the record is an stCrossSignature).
    virtual bool addSignature(int page, QPoint point, stSignature *sign, int mode) = 0;
    // The company of the signature under the point; empty when none.
    virtual QString getProviderName(int page, QPoint point) = 0;
    // Verifies every signature, each with the component of its provider;
    // results by veritySignatureSuccess only.
    virtual void autoVerifySign(QVector<stOESinterface *> &components) = 0;
    // Verifies every signature and appends one row (the caller's) per
    // signature to `rows`, those that could not be checked included.
    virtual void batchVerifySign(QString defaultProvider, QVector<stOESinterface *> &components,
                                 QVector<stVerifySignData *> &rows) = 0;
    // Rebuilds the list that signCount() and getSignInfo() read.
    virtual void loadAllSign() = 0;
    // Every signature of the document, listed or not.
    virtual int getSignCount() = 0;

    // The records of the last loadAllSign(): signatures with a company.
    int signCount() const { return m_signList.size(); }
    // A copy of the record at a 0-based index; the default record out of range.
    MXSignatureInfo getSignInfo(int index) const;
    // The id a new seal must carry; empty lets any seal through.
    void setSealId(QString sealId);
    QString sealId() const { return m_sealId; }
    // Remembers what the last verification of the signature with this ID
    // found (an enVerifyState and its reason); getSignInfo() reports it
    // until the document goes.  The list itself is rebuilt by every
    // loadAllSign(), so results are kept by ID, not by position.
    void rememberVerification(const QString &flag, int state, const QString &reason);
    void rememberVerification(const QString &flag, const stVerifySignData &row);

signals:
    // Verification refused or a signature's data unreadable; a refused deletion.
    void veritySignatureFail(QString errMsg);
    void addSignatureFail(QString errMsg);
    void addSignatureSuccess(QString signName);
    void deleteSignatureSuccess(QString signName);
    // Every completed verification; `verify` is true when the signature is intact.
    void veritySignatureSuccess(QString signName, bool verify);

protected:
    MXDocument *m_doc;
    QString m_sealId;
    QList<MXSignatureInfo> m_signList;

private:
    QHash<QString, QPair<int, QString>> m_verified;
};

#endif // MXDOCSIGNATUREMANAGER_H
