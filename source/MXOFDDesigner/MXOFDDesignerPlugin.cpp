/*
 * Makes designer windows and keeps a list of the living ones. The button click and the openFile
 * slot both get new windows from makeWindow, which wires each window so that its openNewFile
 * signal comes back to openFile and its destruction takes it off the list. The list holds plain
 * pointers, so the destroyed connection is what keeps it valid.
 */
#include "MXOFDDesignerPlugin.h"

#include "FieldResources.h"
#include "TemplateDesignChildFrame.h"

#include "MXDocManager.h"
#include "MXDocument.h"
#include "MXMainWindow.h"

#include <QFontDatabase>

MXOFDDesignerPlugin::MXOFDDesignerPlugin(MXMainWindow *mainWindow)
    : m_mainWindow(mainWindow)
{
    // The host never calls initPlugin(): boxes reopened with the mark's
    // font need it in the font database from the start.
    FieldResources::registerCheckMarkFont();
}

void MXOFDDesignerPlugin::initPlugin()
{
    QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/gou.ttf"));
}

QString MXOFDDesignerPlugin::icon()
{
    return QStringLiteral("home/designer.png");
}

QString MXOFDDesignerPlugin::text()
{
    return tr("模板设计");
}

QString MXOFDDesignerPlugin::version()
{
    return QStringLiteral("1.0");
}

TemplateDesignChildFrame *MXOFDDesignerPlugin::makeWindow()
{
    auto *window = new TemplateDesignChildFrame(m_mainWindow);
    m_windows.append(window);
    window->loadRibbonBar();
    // Connected before addChildFrame, so a window deleted from there on still leaves the list.
    connect(window, &QObject::destroyed, this, &MXOFDDesignerPlugin::childFrameDestory);
    connect(window, &TemplateDesignChildFrame::openNewFile, this, &MXOFDDesignerPlugin::openFile);
    if (m_mainWindow)
        m_mainWindow->addChildFrame(window, true);
    return window;
}

void MXOFDDesignerPlugin::funcBtnClicked()
{
    for (MXChildFrame *frame : qAsConst(m_windows)) {
        auto *window = qobject_cast<TemplateDesignChildFrame *>(frame);
        if (window && !window->getDoc()) {
            if (m_mainWindow)
                m_mainWindow->setActiveSubWindow(window);
            return;
        }
    }
    makeWindow();
}

void MXOFDDesignerPlugin::openFile(QString fileName, bool created)
{
    // A document the manager already holds is not loaded again; if no frame shows it, the request
    // ends without effect.
    if (MXDocManager::instance()->getDoc(fileName)) {
        if (m_mainWindow) {
            if (MXChildFrame *shown = m_mainWindow->findChildFrame(fileName))
                m_mainWindow->setActiveSubWindow(shown);
        }
        return;
    }
    // addChildFrame may refuse and delete the window later: it is asked
    // again through the guard.
    QPointer<TemplateDesignChildFrame> window = makeWindow();
    // When loading fails the window stays open; as long as it has no document, the next button
    // click picks it up.
    if (!window || !window->loadFile(fileName))
        return;
    window->getDoc()->changeDocStatus(created);
}

void MXOFDDesignerPlugin::childFrameDestory()
{
    // By the time destroyed is emitted only the QObject part is left, so the address is compared
    // and no cast to the frame type is tried.
    QObject *gone = sender();
    if (!gone)
        return;
    for (int i = 0; i < m_windows.size(); ++i) {
        if (m_windows.at(i) == gone) {
            m_windows.removeAt(i);
            return;
        }
    }
}
