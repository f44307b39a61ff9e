#ifndef MXDOCUMENTPRIVATE_IMG_H
#define MXDOCUMENTPRIVATE_IMG_H

#include "MXDocumentPrivate.h"

#include <QByteArray>
#include <QImage>

// A single image shown as one page, without the engine.  The picture is
// decoded once and kept until new bytes of a downloaded image arrive; every
// other operation answers with a fixed neutral value.
class MXDOC_EXPORT MXDocumentPrivate_Img : public MXDocumentPrivate
{
public:
    explicit MXDocumentPrivate_Img(MXDocument *doc);
    ~MXDocumentPrivate_Img() override;

    int fileFormat() override;
    bool open(QString path, bool isUrl) override;
    void close() override;
    bool save() override;
    bool saveAs(const QString &path) override;
    QSize getPageSize(int page) override;
    QRect getPageBox(int page, enBoxType box) override;
    QSize getDocPhysicalSize() override;
    QImage *getPageImage(int page, QRectF area) override;
    QImage *getThumbnail(int page, float scale) override;
    QImage *printPage(long page, const stPrintParam &param) override;
    void setScale(float scale) override;
    void setRotate(int rotate) override;
    QVariant getDocProperty(QString name, int index) override;
    void setDocProperty(QString name, QVariant value, int index) override;
    QString getDocumentMetaData(const QString &name) override;
    void getDocumentMetaDataByIndex(int index, QString &name, QString &value) override;
    void setDocumentMetaData(const QString &name, const QString &value) override;
    void deleteDocumentMetaDataByIndex(int index) override;
    void deleteDocumentMateData(const QString &name) override;
    int getDocumentMetaDataCount() override;
    float pxConvertToMM(float px) override;
    float mmConvertToPx(float mm) override;
    QList<MXFontInfo> getFontInfo() override;
    int getBackgroundTemplateCount() override;
    int getForegroundTemplateCount() override;
    bool setTemplateVisible(int index, bool visible, bool background) override;
    bool getBodyVisible(int page) override;
    void setBodyVisible(int page, bool visible) override;
    int getDocPageMode() override;
    int getDocPageLayout() override;
    int getDocTabDisplay() override;
    bool docHideToolbar() override;
    bool docHideMenubar() override;
    bool docHideWindowUI() override;
    int getDocZoomMode() override;
    float getDocZoom() override;
    bool urlAppendData(QByteArray &data) override;
    bool urlDownloadFinished() override;

private:
    const QImage &decodedImage();

    QByteArray m_imageData; // bytes of a downloaded image received so far
    QImage m_image;         // the decoded picture, valid while m_decoded
    bool m_decoded = false;
};

#endif // MXDOCUMENTPRIVATE_IMG_H
