#include "MXDocSignatureManager.h"

#include "MXDocument.h"

MXDocSignatureManager::MXDocSignatureManager(MXDocument *doc)
    : QObject(doc), m_doc(doc)
{
}

MXDocSignatureManager::~MXDocSignatureManager() = default;

MXSignatureInfo MXDocSignatureManager::getSignInfo(int index) const
{
    if (index < 0 || index >= m_signList.size())
        return MXSignatureInfo();
    return m_signList.at(index);
}

void MXDocSignatureManager::setSealId(QString sealId)
{
    m_sealId = sealId;
}
