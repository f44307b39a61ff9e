#ifndef MXDOCSIGNATUREMANAGER_OFD_H
#define MXDOCSIGNATUREMANAGER_OFD_H

#include "MXDocSignatureManager.h"
#include "MXDocImplLink.h"

#include <QStringList>

class MXDocumentPrivate_Ofd;
struct zel_online_s;
struct zel_document_s;

// The signature manager over the engine.  Every engine call is made holding
// the document's engine lock; signals go out after it is released, so that
// a handler may show a dialog while pages render on other threads.
class MXDOC_EXPORT MXDocSignatureManager_Ofd : public MXDocSignatureManager, public MXDocImplLink
{
    Q_OBJECT
public:
    MXDocSignatureManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc);
    ~MXDocSignatureManager_Ofd() override;

    bool hasSign(int page, QPoint point) override;
    void *verifySignature(int page, QPoint point, stSignature *sign, bool online) override;
    std::shared_ptr<MXOnlineQuestion> prepareOnlineCheck(int page, QPoint point, stSignature *sign) override;
    void *verifySignatureAnswered(int page, QPoint point, stSignature *sign,
                                  const std::shared_ptr<MXOnlineQuestion> &answered) override;
    QString deleteSignature(int page, QPoint point, stSignature *sign) override;
    void deleteAllSignature(QVector<stOESinterface *> &components) override;
    bool addSignature(int page, QPoint point, stSignature *sign, int mode) override;
    QString getProviderName(int page, QPoint point) override;
    void autoVerifySign(QVector<stOESinterface *> &components) override;
    void batchVerifySign(QString defaultProvider, QVector<stOESinterface *> &components,
                         QVector<stVerifySignData *> &rows) override;
    void loadAllSign() override;
    int getSignCount() override;

    // The seals that sealing the document now would break: seals that
    // verify intact and cover a file a new seal changes (the signature list,
    // which some writers list).  A signing service asks the user before it
    // seals over them; empty when there are none.
    QStringList sealsBrokenBySealing();

    // The seal's name as the component reads it from the seal data (the
    // fifth item of OES_GetSealInfo); empty when the component cannot.
    static QString getSignName(stOESWrapper *functions, const unsigned char *sealData,
                               long sealDataLen);

    // The component that verifies a signature of `company` when the whole
    // document is verified: the one findOESInterfaceByName names (the equal
    // name, else the first that contains the company); else the last one
    // named "mirvex" (our own component); else the first of the list.  Null
    // only for an empty list.
    static stOESinterface *autoVerifyComponent(const QVector<stOESinterface *> &components,
                                               const QString &company);
    // The same for a batch verification, by the same rule (an empty company
    // takes the first of the list); else the last one named
    // `defaultProvider` (the settings' default provider); else the first.
    static stOESinterface *batchVerifyComponent(const QVector<stOESinterface *> &components,
                                                const QString &company,
                                                const QString &defaultProvider);

private:
    // Counts the document's signatures and keeps the count with its
    // answers; called holding the engine lock.
    int keepSignCount(zel_document_s *doc);
    // verifySignature, with the answer of a question asked apart when
    // `answered` is set.
    void *verifyWith(int page, QPoint point, stSignature *sign, bool online, const zel_online_s *answered);
};

#endif // MXDOCSIGNATUREMANAGER_OFD_H
