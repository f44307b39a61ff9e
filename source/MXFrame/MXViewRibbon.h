#ifndef MXVIEWRIBBON_H
#define MXVIEWRIBBON_H

#include "MXFrame_global.h"

#include <QString>
#include <QVariant>

class MXDocViewScene;
class MXDocument;
class MXRibbonBar;
class QComboBox;
class QLineEdit;

// The zoom, page and reading-mode controls that the OFD and PDF windows
// share, kept in step with the view and the document.  Controls are found
// by object name below the bar; a missing one is left alone.
//
// The zoom boxes and the go-to field get their validator once, however
// often the window refreshes: the go-to range follows the page count.
class MXFRAME_EXPORT MXViewRibbon
{
public:
    explicit MXViewRibbon(MXRibbonBar *bar = nullptr);

    void setBar(MXRibbonBar *bar);
    MXRibbonBar *bar() const;

    // With an empty property, sets the content widget's property `key`;
    // otherwise `key` is a vote for `property` (see MXRibbonControl).
    void push(const QString &id, const QString &key, const QVariant &value,
        const QString &property = QString()) const;
    // Every control of the bar votes "enabled_doc": nothing that needs
    // the document works before it is set up.
    void voteDocument(bool loaded) const;
    QComboBox *zoomBox(const QString &id) const;
    QLineEdit *gotoField() const;

    // The zoom boxes' text, the step buttons' range votes and the zoom
    // mode buttons.
    void updateZoom(MXDocViewScene *view, MXDocument *doc) const;
    // The page moves' votes, the page count text, the go-to field's range
    // and the current page; the current page as counted (at least 1), 0
    // without view or document.
    int updatePages(MXDocViewScene *view, MXDocument *doc) const;
    // The go-to field accepts 1 to the page count.
    void updateGotoRange(int pageCount) const;
    void updateReadMode(MXDocViewScene *view) const;

    // The typed or chosen text of the zoom box `id`: the view goes to its
    // custom zoom when the scale differs, and the box shows the value as
    // taken ("7" shows "10.0%").  False when there is no such box or the
    // text is empty.
    bool applyTypedZoom(const QString &id, MXDocViewScene *view, MXDocument *doc) const;
    // The go-to field's page (below 1 gives 1); 0, no page, when the field
    // refused what was typed and put the current page back, or when it was
    // left with nothing typed into it.
    int typedPage() const;

private:
    MXRibbonBar *m_bar;
};

#endif // MXVIEWRIBBON_H
