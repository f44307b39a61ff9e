#ifndef MXDOCACTIONMANAGER_OFD_H
#define MXDOCACTIONMANAGER_OFD_H

#include "MXDocActionManager.h"
#include "MXDocImplLink.h"

class MXDocumentPrivate_Ofd;
typedef struct _zel_action_s _zel_action_s;

// Links and actions of an OFD or PDF document over the engine.  Files that actions
// carry (attachments, sounds, movies) are written through MXDocTempFiles.
// Addresses with control characters or longer than 8 KB give type 6.
class MXDOC_EXPORT MXDocActionManager_Ofd : public MXDocActionManager, public MXDocImplLink
{
    Q_OBJECT
public:
    MXDocActionManager_Ofd(MXDocumentPrivate_Ofd *impl, QObject *doc);
    ~MXDocActionManager_Ofd() override;

    bool hasAction(QPointF pos, int page) override;
    QList<ActionInfo> getAction(QPointF pos, int page) override;
    QList<ActionInfo> getDocOpenAction() override;
    QList<ActionInfo> getPageOpenAction(int page) override;
    QList<ActionInfo> getOulineAction(MXDocOutline *outline) override;

    bool hasAction(_zel_action_s *action, QPointF pos);
    ActionInfo getActionInfoGoTo(_zel_action_s *action);
    ActionInfo getActionInfoURI(_zel_action_s *action);
    ActionInfo getActionInfoGoToA(_zel_action_s *action);
    ActionInfo getActionInfoSound(_zel_action_s *action);
    ActionInfo getActionInfoMovie(_zel_action_s *action);

    // Base and address joined with one "/"; an address with a scheme stands
    // alone.
    static QString joinAddress(const QString &base, const QString &address);

private:
    // Decodes every action of kinds 1 to 5 of a list (hit by pos when
    // hitTest is set), releases the list.
    QList<ActionInfo> decode(_zel_action_s *first, const char *operation, const QPointF *hitAt);
};

#endif // MXDOCACTIONMANAGER_OFD_H
