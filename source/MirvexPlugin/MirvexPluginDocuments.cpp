// Script methods on documents: open, save, close, download, export,
// convert.  Each hands the call to the frame operation of the same name;
// every one that takes a local path or a "file:" address from the page
// checks it first, by the same rule.
#include "MirvexPlugin.h"

#include "MXFileDialog.h"
#include "MXFrame.h"

// Lets a page open, save, download and export through the frame, within the limits on what it may
// name. A call tests the frame, then its texts, then runs the frame operation, and stops at the
// first failure. Texts that may be web addresses go through isPageAddressAllowed, purely local
// ones through isPagePathAllowed. The two dialog methods widen what passes later, by handing the
// path the user picked to m_access.
bool MirvexPlugin::openFile(const QString &strURL, bool bReadOnly)
{
    if (!m_frame)
        return false;
    if (!isPageAddressAllowed(strURL, "openFile"))
        return false;
    // The frame's own entry for a path or address, as the program uses it.
    if (!m_frame->openFile(strURL))
        return false;
    // Both values are passed on, so opening with false also switches read-only off.
    m_frame->setDocumentReadOnly(bReadOnly);
    return true;
}

bool MirvexPlugin::saveFile(const QString &strURL)
{
    if (!m_frame)
        return false;
    // An http or https address passes here; a path has to be one the page may name.
    if (!isPageAddressAllowed(strURL, "saveFile"))
        return false;
    return m_frame->saveFile(strURL);
}

// Both texts are checked before the frame sees either, so a refused saving address also keeps the
// document from being opened.
bool MirvexPlugin::opencloudFileBySaveUrl(const QString &strOpenURL, const QString &strSaveURL)
{
    // The saving address is where later saves write: a path is checked
    // as one.
    return m_frame && isPageAddressAllowed(strOpenURL, "opencloudFileBySaveUrl")
        && isPageAddressAllowed(strSaveURL, "opencloudFileBySaveUrl")
        && m_frame->opencloudFileBySaveUrl(strOpenURL, strSaveURL);
}

bool MirvexPlugin::saveFileToOfficeServer(const QString &fileName, const QString &strURL)
{
    return m_frame && isPageAddressAllowed(strURL, "saveFileToOfficeServer")
        && m_frame->saveFileToOfficeServer(fileName, strURL);
}

bool MirvexPlugin::closeFile()
{
    // The page gives no text here, so there is nothing to check; the same goes for WebClose,
    // WebSaveLocal and WebOpenLocal.
    return m_frame && m_frame->closeFile();
}

bool MirvexPlugin::WebOpenUrlFile(const QString &url)
{
    return m_frame && isPageAddressAllowed(url, "WebOpenUrlFile") && m_frame->WebOpenUrlFile(url);
}

bool MirvexPlugin::WebClose()
{
    return m_frame && m_frame->WebClose();
}

bool MirvexPlugin::WebSaveLocal()
{
    return m_frame && m_frame->WebSaveLocal();
}

bool MirvexPlugin::WebOpenLocal()
{
    return m_frame && m_frame->WebOpenLocal();
}

QString MirvexPlugin::WebSaveLocalDialog()
{
    if (!m_frame)
        return QString();
    const QString path = m_frame->WebSaveLocalDialog();
    // Remembered before the page gets the path, so that it can pass the same text straight to
    // WebSaveLocalFile or exportFile.
    m_access.rememberChosen(path);
    return path;
}

QString MirvexPlugin::WebOpenLocalDialog()
{
    if (!m_frame)
        return QString();
    const QString path = m_frame->WebOpenLocalDialog();
    // Makes the chosen file one that WebOpenLocalFile or openFile will accept from the page.
    m_access.rememberChosen(path);
    return path;
}

bool MirvexPlugin::WebSaveLocalFile(const QString &fileName)
{
    return m_frame && isPagePathAllowed(fileName, "WebSaveLocalFile") && m_frame->WebSaveLocalFile(fileName);
}

bool MirvexPlugin::WebOpenLocalFile(const QString &fileName)
{
    return m_frame && isPagePathAllowed(fileName, "WebOpenLocalFile") && m_frame->WebOpenLocalFile(fileName);
}

bool MirvexPlugin::WebDownLoadFile(const QString &url, const QString &fileName)
{
    // The source may be a web address, the target only a local path; if either is refused, nothing
    // is downloaded.
    return m_frame && isPageAddressAllowed(url, "WebDownLoadFile") && isPagePathAllowed(fileName, "WebDownLoadFile")
        && m_frame->WebDownLoadFile(url, fileName);
}

QString MirvexPlugin::WebGetFilePath()
{
    // Telling the page this path does not by itself allow the page to name it later, as nothing is
    // remembered in m_access here.
    return m_frame ? m_frame->WebGetFilePath() : QString();
}

QString MirvexPlugin::getFilePath()
{
    return m_frame ? m_frame->getFilePath() : QString();
}

double MirvexPlugin::FileSize()
{
    // Widened to double, the number type of page scripts.
    return m_frame ? double(m_frame->FileSize()) : 0.0;
}

bool MirvexPlugin::exportFile(
    const QString &dstFileName, int fontTrimflag, int resolution, const QString &pageDesc, int layerFlag)
{
    // Only the target names a file; the other arguments go to the frame as they are.
    return m_frame && isPagePathAllowed(dstFileName, "exportFile")
        && m_frame->exportFile(dstFileName, fontTrimflag, resolution, pageDesc, layerFlag);
}

bool MirvexPlugin::OFD2PDF(
    const QString &srcFile, const QString &dstFile, int trimFlag, const QString &pageInfo, double resolution)
{
    // Source and target are each checked, and a refusal of either is logged under the same
    // operation name. The resolution is narrowed to float, which keeps values such as 300 or 150.5
    // exact.
    return m_frame && isPagePathAllowed(srcFile, "OFD2PDF") && isPagePathAllowed(dstFile, "OFD2PDF")
        && m_frame->OFD2PDF(srcFile, dstFile, trimFlag, pageInfo, float(resolution));
}

int MirvexPlugin::convertDocument(const QString &, const QString &)
{
    return 0;
}
