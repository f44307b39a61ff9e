/*
 * Declares the manager that ties the tag tree to the engine. Export serialises the engine's tags,
 * not the node objects, and import changes the engine first and then makes the root load itself
 * again.
 */
#ifndef MXDOCCUSTOMTAGMANAGER_OFD_H
#define MXDOCCUSTOMTAGMANAGER_OFD_H

#include "MXDocCustomTagManager.h"
#include "MXDocImplLink.h"

class MXDocumentPrivate_Ofd;

class MXDOC_EXPORT MXDocCustomTagManager_Ofd : public MXDocCustomTagManager, public MXDocImplLink
{
    Q_OBJECT
public:
    // Largest tree file that an import reads.
    static const qint64 kMaxImportBytes = qint64(64) << 20;

    MXDocCustomTagManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc);
    ~MXDocCustomTagManager_Ofd() override;

    bool exportCustomTagToXml(QString path) override;
    // A file of exactly kMaxImportBytes, 64 * 1048576 = 67108864 bytes, still passes the size
    // check; one byte more is refused.
    bool importCustomTagFromXml(QString path) override;
};

#endif // MXDOCCUSTOMTAGMANAGER_OFD_H
