// Script methods on documents: open, save, close, download, export,
// convert, print.  Each hands the call to the frame operation of the same
// name; the ones that take a local path from the page check it first.
#include "MirvexPlugin.h"

#include "MXFileDialog.h"
#include "MXFrame.h"

bool MirvexPlugin::saveFile(const QString &strURL)
{
    if (!m_frame)
        return false;
    if (!MXUtil_isWebFile(strURL) && !isPagePathAllowed(strURL, "saveFile"))
        return false;
    return m_frame->saveFile(strURL);
}

bool MirvexPlugin::saveFileToOfficeServer(const QString &fileName, const QString &strURL)
{
    return m_frame && m_frame->saveFileToOfficeServer(fileName, strURL);
}

bool MirvexPlugin::closeFile()
{
    return m_frame && m_frame->closeFile();
}

bool MirvexPlugin::WebOpenLocal()
{
    return m_frame && m_frame->WebOpenLocal();
}

bool MirvexPlugin::printFile(const QString &docName, bool bGray)
{
    return m_frame && m_frame->printFile(docName, bGray);
}
