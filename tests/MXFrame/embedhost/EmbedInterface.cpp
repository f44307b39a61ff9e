/*
 * Keeps the expected slots and signals of an embeddable frame as plain text and compares them with
 * what a class declares to Qt's meta-object system. The two list functions return fixed text;
 * check() walks the operations, then the signals, and looks each one up by normalized signature.
 * No object is needed and nothing is called, since the QMetaObject alone holds the facts compared.
 * Differences are collected as lines of text, so one run shows them all instead of stopping at the
 * first.
 */
#include "EmbedInterface.h"

#include <QMetaMethod>
#include <QMetaObject>

namespace EmbedInterface {

// An entry is the answer type, one space, then the signature, and check() splits at that first
// space. The answer type must therefore contain no space and be spelled as the meta-object spells
// it. Parameter names and default values have no place here, because the lookup compares parameter
// types only.
QStringList operationList()
{
    return {
        "bool openFile(QString)",
        "bool WebOpenLocal()",
        "bool WebOpenUrlFile(QString)",
        "bool WebOpenLocalFile(QString)",
        "bool opencloudFileBySaveUrl(QString,QString)",
        "QString WebOpenLocalDialog()",
        "bool WebDownLoadFile(QString,QString)",
        "bool saveFile(QString)",
        "bool WebSaveLocal()",
        "bool WebSaveLocalFile(QString)",
        "QString WebSaveLocalDialog()",
        "bool saveFileToOfficeServer(QString,QString)",
        "bool closeFile()",
        "bool WebClose()",
        "bool printFile(QString,bool)",
        "QString getFilePath()",
        "QString WebGetFilePath()",
        "int isOpen()",
        "int DocumentModified()",
        "float FileSize()",
        "bool exportFile(QString,int,int,QString,int)",
        "bool OFD2PDF(QString,QString,int,QString,float)",
        "void showTitle(bool)",
        "void setCompositeVisible(QString,bool)",
        "void setCompositeEnable(QString,bool)",
        "void setViewPreference(QString,QString)",
        "bool EnableTools(QString,int)",
        "void setZoomRadio(float)",
        "float getZoomRadio()",
        "void switchFullScreenRead()",
        "void FullSize()",
        "void SmallSize()",
        "bool LockScreen()",
        "bool UnLockScreen()",
        "bool SetSelectState(int)",
        "bool setCursorState(int)",
        "int CursorState()",
        "bool WebSetScrollBarPos(int,int)",
        "void SetPostilPenColor()",
        "void SetPostilPenWidth(int)",
        "int getPageCount()",
        "int getCurPageNo()",
        "bool jumpToPage(int)",
        "bool GotoFirstPage()",
        "bool GotoLastPage()",
        "bool GotoPreviousPage()",
        "bool GotoNextPage()",
        "bool GotoPreviousScreen()",
        "bool GotoNextScreen()",
        "int GetPageSize(int,int)",
        "bool EnablePages(QString,bool,QString)",
        "void search(QString)",
        "QString SearchText(QString)",
        "void FindNext()",
        "QString GetTextPosition(int,QString,bool,int)",
        "QString ContentText()",
        "QString getTaggedText(QString)",
        "QString GetBookMarks()",
        "int GotoBookMark(QString)",
        "QString SelectedBookMarkName()",
        "bool SetCoordinate(QString)",
        "QString GetCoordinate()",
        "void setDocumentReadOnly(bool)",
        "void setDocumentPermsEdit(bool)",
        "void setDocumentPermsAnnot(bool)",
        "void setDocumentPermsExport(bool)",
        "void setDocumentPermsSignature(bool)",
        "void setDocumentPermsWatermark(bool)",
        "void setDocumentPrintScreen(bool)",
        "void setDocumentPermsPrint(bool,int)",
        "bool EditStatus()",
        "bool PrintStatus()",
        "int SaveRight()",
        "void setSaveRight(int)",
        "int PrintRight()",
        "void setPrintRight(int)",
        "void setMetaData(QString,QString)",
        "QString getMetaData(QString)",
        "bool setUserName(QString)",
        "QString getUserName()",
        "void setLogSrvURL(QString)",
        "QString getLogFilePath()",
        "QString Version()",
        "void addTextAnnot(int,QString,QString,QString,int,int,QString)",
        "void addBarCode(QString,int,int,int,int,int,int,bool,int)",
        "void addTrackInfo(QString)",
        "void clearTrackInfo()",
        "bool WateMark(int,int,QString,int,int,int,bool,int,int)",
        "bool InsertImageExt(int,int,int,int,int,QString,bool,float,int)",
        "bool PrintWaterMark(QString,QString,int,int,int,int,int)",
        "bool WebPrint(int,QString,QString,bool)",
        "void setSealId(QString)",
        "bool ShowSignDlg(int)",
        "int CreateSignature(int,QString,int,int,QString,QString)",
        "bool SeriesSignature(int,int,int,QString,int,QString,QString)",
        "bool FastSeriesSignature(int,int,int,QString,int,QString,QString,int)",
        "int CreateStraddleSignature(int,QString,QString,int,int,QString,QString)",
        "bool DestroySignature()",
        "QString SignatureItem(int)",
        "QString SignatureNames()",
        "int GetKeyCount()",
        "int GetDocSignsCount()",
        "bool SetDisplaySignName(QString)",
    };
}

// Signals carry no answer type, so an entry is the bare signature and check() normalizes it whole.
QStringList signalList()
{
    return {
        "OnOpen()",
        "OnClose()",
        "OnAddSignature(int)",
        "OnDelSignature(int)",
        "OnModSignature(int,bool)",
        "OnPageNoChange(QString)",
        "OnPrintStart()",
    };
}

// An operation whose parameters changed is reported as missing, because the lookup uses the full
// parameter list. Inherited methods count too, as indexOfMethod() also searches the base classes.
QStringList check(const QMetaObject &meta)
{
    QStringList problems;
    for (const QString &entry : operationList()) {
        // For "bool jumpToPage(int)" this takes bool, and the part after the first space is
        // jumpToPage(int).
        const QString returnType = entry.section(QLatin1Char(' '), 0, 0);
        // The lookup compares text, so the signature must be in Qt's normalized form; a space
        // after a comma would otherwise make it fail.
        const QByteArray signature = QMetaObject::normalizedSignature(qPrintable(entry.section(QLatin1Char(' '), 1)));
        const int index = meta.indexOfMethod(signature.constData());
        if (index < 0) {
            problems << QStringLiteral("missing operation %1").arg(entry);
            continue;
        }
        const QMetaMethod method = meta.method(index);
        // indexOfMethod() also finds signals, invokable methods and non-public slots, so kind and
        // access need their own test.
        if (method.methodType() != QMetaMethod::Slot || method.access() != QMetaMethod::Public)
            problems << QStringLiteral("%1 is not a public slot").arg(entry);
        // Independent of the test above, so one operation can add two lines. A slot that answers
        // nothing has the type name void, so void entries need no special case.
        if (QString::fromLatin1(method.typeName()) != returnType)
            problems << QStringLiteral("%1 answers %2").arg(entry, QString::fromLatin1(method.typeName()));
    }
    for (const QString &entry : signalList()) {
        const QByteArray signature = QMetaObject::normalizedSignature(qPrintable(entry));
        // indexOfSignal() finds signals only, so a slot with the same signature does not satisfy
        // the entry.
        if (meta.indexOfSignal(signature.constData()) < 0)
            problems << QStringLiteral("missing signal %1").arg(entry);
    }
    return problems;
}

} // namespace EmbedInterface
