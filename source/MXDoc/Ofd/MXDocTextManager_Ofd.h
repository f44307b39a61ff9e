#ifndef MXDOCTEXTMANAGER_OFD_H
#define MXDOCTEXTMANAGER_OFD_H

#include "MXDocTextManager.h"
#include "MXDocImplLink.h"

#include <QString>

class MXDocumentPrivate_Ofd;
typedef struct fz_search_result_s fz_search_result_s;

class MXDOC_EXPORT MXDocTextManager_Ofd : public MXDocTextManager, public MXDocImplLink
{
    Q_OBJECT
public:
    MXDocTextManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc);
    ~MXDocTextManager_Ofd() override;

    void searchEnd() override;
    bool isSearching() const { return m_search != nullptr; }

protected:
    bool m_wholeWord = false;
    bool m_matchCase = false;
    bool m_backwards = false;
    int m_page = 1;
    QString m_keyword;
    fz_search_result_s *m_search = nullptr;
};

#endif // MXDOCTEXTMANAGER_OFD_H
