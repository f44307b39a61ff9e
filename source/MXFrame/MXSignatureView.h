#ifndef MXSIGNATUREVIEW_H
#define MXSIGNATUREVIEW_H

#include "MXPanelView.h"

struct MXSignatureInfo;
class MXTreeWidget;
class QLabel;
class QTreeWidgetItem;

// The seals and signatures of the document, one top-level row each with
// the picture of its last verification, and under it the signing time, the
// pages it covers and what verifying it found.  The list follows every seal
// added, removed or verified through the document's signature manager and
// every page inserted, removed or moved, shown or not.  A double click on a
// seal's row goes to the seal's corner in the page view.
class MXFRAME_EXPORT MXSignatureView : public MXPanelView
{
    Q_OBJECT
public:
    explicit MXSignatureView(MXDocViewScene *scene, QWidget *parent = nullptr);

    void onUpdateContent() override;
    MXTreeWidget *tree() const { return m_tree; }
    // The line "验证：…" for a signature's last verification.
    static QString verifyLine(const MXSignatureInfo &info);
    // The theme picture of that verification; empty when not verified.
    static QString verifyPicture(const MXSignatureInfo &info);

private slots:
    void updateSign();
    void onItemDoubleClicked(QTreeWidgetItem *item, int column);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // A line of the list with its whole text as its tip.
    static QTreeWidgetItem *line(const QString &text);

    MXTreeWidget *m_tree = nullptr;
    QLabel *m_title = nullptr;
};

#endif // MXSIGNATUREVIEW_H
