#ifndef MXDOCACTIONMANAGER_H
#define MXDOCACTIONMANAGER_H

#include "MXDoc_global.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

class MXDocument;
class MXDocOutline;

// Links and actions of a document, turned into plain records that the
// caller carries out (the manager carries out nothing).
class MXDOC_EXPORT MXDocActionManager : public QObject
{
    Q_OBJECT
public:
    // One action.  type: 0 go to a destination (destType, page, rect,
    // zoom), 1 go to the bookmark named in text, 2 open the attachment
    // written to the file in text, 3 open the address in text, 4 play the
    // sound and 5 the movie written to the file in text, 6 nothing (the
    // action could not be read).  For types 2, 4 and 5 an empty text means
    // nothing could be written.
    struct ActionInfo
    {
        int type = 6;
        QString text;
        QString destType;
        int page = 0;
        QRectF rect = QRectF(0, 0, 0, 0);
        float zoom = 0.0f;
    };

    explicit MXDocActionManager(QObject *parent);
    ~MXDocActionManager() override;

    MXDocument *document() const { return m_doc; }

    // Whether a link of the page (1-based) lies under pos (page pixels).
    virtual bool hasAction(QPointF pos, int page) = 0;
    // Every link action under pos, in the document's order.
    virtual QList<ActionInfo> getAction(QPointF pos, int page) = 0;
    virtual QList<ActionInfo> getDocOpenAction() = 0;
    virtual QList<ActionInfo> getPageOpenAction(int page) = 0;
    virtual QList<ActionInfo> getOulineAction(MXDocOutline *outline) = 0;

protected:
    MXDocument *m_doc;
};

#endif // MXDOCACTIONMANAGER_H
