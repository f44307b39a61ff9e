#ifndef MXDOCWATERMARKMANAGER_H
#define MXDOCWATERMARKMANAGER_H

#include "MXDoc_global.h"
#include "MXDocDefine.h"

#include <QList>
#include <QObject>

class MXDocument;
class QImage;

// Watermarks of one document: those written into the file, and two lists
// kept in memory only, drawn over the pages shown on screen (running) and
// over the pages rendered for printing.
class MXDOC_EXPORT MXDocWatermarkManager : public QObject
{
    Q_OBJECT
public:
    enum WatermarkType {
        DocumentWatermark = 0,
        RunningWatermark = 1,
        PrintWatermark = 2
    };

    explicit MXDocWatermarkManager(MXDocument *doc);
    ~MXDocWatermarkManager() override;

    MXDocument *document() const { return m_doc; }

    // The longest text a watermark takes, in characters: one line on a
    // page shows no more, and a document stores a longer one only as a
    // resource that grows with every character.  Every list refuses more.
    static constexpr int kMaxTextLength = 2000;
    static bool isTextTooLong(const QString &text);

    // Running and print watermarks are kept here; a document watermark is
    // the implementation's.  A text longer than kMaxTextLength is refused.
    virtual bool addWatermark(const stWatermarkParam &param, MXDocWatermarkManager::WatermarkType type);
    virtual bool clearWatermark() = 0;

    // Draws `param` over `page`, a picture of a whole unrotated page at
    // `zoom`, exactly as the document draws a running watermark over its
    // own picture of that page: a dialog's preview is then the result.
    static void drawPreview(QImage &page, const stWatermarkParam &param, float zoom);

    // The two lists are read by renders on other threads: each access holds
    // the document's engine lock.
    bool hasRunningWatermark() const;
    QList<stWatermarkParam> runningWatermark() const;
    void clearRunningWatermark();
    bool hasPrintWatermark() const;
    QList<stWatermarkParam> printWatermark() const;
    void clearPrintWatermark();

protected:
    // True, with a log line, when the request is a text over the cap.
    static bool refusesText(const stWatermarkParam &param);

    MXDocument *m_doc;
    QList<stWatermarkParam> m_runningWatermarks;
    QList<stWatermarkParam> m_printWatermarks;
};

#endif // MXDOCWATERMARKMANAGER_H
