/*
 * Shows one document in a frame whose ribbon is loaded from XML, and carries out the ribbon's
 * commands. Control signals arrive through UILoad as an object and a signature text, and onControl
 * picks the action by object name. State goes the other way through updateControlProp, which
 * addresses controls by the same names. The print control depends on both an open document, set in
 * loadFile, and the print permission, set in updateRibbons.
 */
#include "ShellDocumentWindow.h"

#include "ShellFrames.h"

#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXRibbonBar.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "UILoad.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QVBoxLayout>

namespace {

// These names serve in both directions: to set a control's properties and to recognise it as the
// sender in onControl.
const QString kPrint = QStringLiteral("shell_button_print");
const QString kSave = QStringLiteral("shell_button_save");
const QString kEnabled = QStringLiteral("enabled");

// Black at 30 %, in the middle of every page, printed too.
const QString kTraceWatermark = QStringLiteral(
    "<TrackInfo><parameter name=\"text\" value=\"机密\"/><parameter name=\"alpha\" value=\"30\"/>"
    "<parameter name=\"alignMode\" value=\"0\"/><parameter name=\"fontSize\" value=\"48\"/>"
    "<parameter name=\"rotate\" value=\"-30\"/><parameter name=\"printable\" "
    "value=\"1\"/></TrackInfo>");

} // namespace

ShellDocumentWindow::ShellDocumentWindow(MXMainWindow *window, const QString &exportFolder)
    : MXFixedChildFrame(window, false)
    , m_exportFolder(exportFolder)
{
    m_loader = new UILoad(this);
    if (!m_loader->loadRibbonXml(QStringLiteral(":/mxshell/ribbon_document.xml")))
        shellLog(QStringLiteral("mxshell: the document ribbon cannot be loaded"));
    MXRibbonBar *bar = m_loader->bar();
    // Without a theme the bar keeps its own height.
    if (MXTheme *theme = MXThemeManager::instance()->theme())
        bar->setFixedHeight(theme->findInt(QStringLiteral("MXRibbonBar.Height")));
    addToolBar(Qt::TopToolBarArea, bar);
    setRibbonBar(bar);
    // The signal's argument list is dropped here, so onControl reads a control's state back with
    // getControlProp.
    connect(m_loader, &UILoad::controlSignal, this,
        [this](
            QObject *control, QString signature, QList<void *>) { onControl(control, signature); });

    // The view is no child of a layout: the frame keeps it as large as the
    // central widget it watches.
    auto *central = new QWidget;
    setCentralWidget(central);
    setView(new MXDocViewScene(central));
    central->installEventFilter(this);
}

bool ShellDocumentWindow::showsDocument(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    // Five bytes are enough for the PDF mark, while two identify a ZIP package, which an OFD file
    // is. Any other ZIP passes as well and is left for loadFile to judge; a shorter file is
    // compared with what it has.
    const QByteArray head = file.read(5);
    return head.startsWith("PK") || head == "%PDF-";
}

bool ShellDocumentWindow::loadFile(const QString &path)
{
    // The base class loads first, because getDoc() is handed to the view right after.
    if (!MXFixedChildFrame::loadFile(path))
        return false;
    MXDocViewScene *view = getView();
    view->loadDoc(getDoc());
    view->changeReadMode(0);
    // The same zoom mode that the fit-width button sets.
    view->changeZoomMode(1);
    view->initFinished();
    // The print control is there for an open document; permissions may
    // still take it away.
    updateControlProp(kPrint, QStringLiteral("enabled_if"), true, kEnabled);
    return true;
}

void ShellDocumentWindow::updateRibbons(int mask)
{
    // The mask bits are tested separately, so one call can refresh both controls.
    if (mask & RibbonSave)
        updateControlProp(kSave, QStringLiteral("enabled_right"), SaveRight(), kEnabled);
    if ((mask & RibbonPerms) && getDoc()) {
        const QVariant perms = getDoc()->getDocProperty(QStringLiteral("PermsPrint"), -1);
        // A valid property of the document decides; only an invalid one falls back to the
        // permission remembered by setPrintDenied.
        const bool allowed = perms.isValid() ? perms.toBool() : !m_printDenied;
        // Kept under a key of its own beside the "enabled_if" of loadFile, so neither condition
        // overwrites the other. The log line then reads the resulting "enabled".
        updateControlProp(kPrint, QStringLiteral("enabled_perms"), allowed, kEnabled);
        shellLog(QStringLiteral("mxshell: %1 print control enabled=%2")
                     .arg(currentFileName())
                     .arg(getControlProp(kPrint, kEnabled).toBool() ? 1 : 0));
    }
}

void ShellDocumentWindow::addTraceWatermark()
{
    addTrackInfo(kTraceWatermark);
    shellLog(QStringLiteral("mxshell: %1 trace watermark added").arg(currentFileName()));
}

void ShellDocumentWindow::setPrintDenied(bool denied)
{
    // Stored first, so that an updateRibbons call from here on already falls back to the new
    // value.
    m_printDenied = denied;
    updatePerms(PERMS_PRINT, !denied, denied ? 0 : 1);
    // The check box follows when the shell was told from outside; set to
    // what it shows already, it sends nothing.
    updateControlProp(
        QStringLiteral("shell_check_denyprint"), QStringLiteral("checked"), denied, QString());
}

void ShellDocumentWindow::onControl(QObject *control, const QString &signature)
{
    // A null sender gives an empty id, which matches no branch below.
    const QString id = control ? control->objectName() : QString();
    if (id == QLatin1String("shell_check_denyprint")
        && signature == QLatin1String("toggled(bool)")) {
        setPrintDenied(getControlProp(id, QStringLiteral("checked")).toBool());
        return;
    }
    // Apart from the check box, controls act on clicked() only; other signals they send are
    // dropped here.
    if (signature != QLatin1String("clicked()"))
        return;
    // In the save branch, save() runs while the log line is being built, so removing that line
    // would also remove the save.
    if (id == kPrint)
        shellLog(
            QStringLiteral("mxshell: %1 print page %2").arg(currentFileName()).arg(getCurPageNo()));
    else if (id == kSave)
        shellLog(QStringLiteral("mxshell: %1 save %2")
                     .arg(currentFileName())
                     .arg(save() ? "done" : "refused"));
    else if (id == QLatin1String("shell_button_export"))
        exportCurrentPage();
    else if (id == QLatin1String("shell_button_watermark"))
        addTraceWatermark();
    else if (id == QLatin1String("shell_button_clearwatermark"))
        clearTrackInfo();
    else if (id == QLatin1String("shell_button_zoomin"))
        zoomBy(1.25f);
    else if (id == QLatin1String("shell_button_zoomout"))
        zoomBy(0.8f);
    else if (id == QLatin1String("shell_button_fitwidth"))
        getView()->changeZoomMode(1);
}

void ShellDocumentWindow::exportCurrentPage()
{
    QString folder = m_exportFolder;
    // The folder given to the constructor wins over the dialog. A cancelled dialog leaves the
    // folder empty and ends without a log line.
    if (folder.isEmpty())
        folder = QFileDialog::getExistingDirectory(this, QStringLiteral("导出到"));
    if (folder.isEmpty())
        return;
    // The file name is the same for every page, so a second export to one folder addresses the
    // same page.png.
    const bool done = exportFile(
        folder + QStringLiteral("/page.png"), 0, 0, QString::number(getCurPageNo()), 0);
    shellLog(QStringLiteral("mxshell: %1 export page %2 to %3: %4")
                 .arg(currentFileName())
                 .arg(getCurPageNo())
                 .arg(folder, done ? QStringLiteral("written") : QStringLiteral("refused")));
}

void ShellDocumentWindow::zoomBy(float factor)
{
    // The mode changes before the ratio is read, so the factor applies to the ratio in the new
    // mode. The buttons' factors cancel out: 1.0 times 1.25 is 1.25, and times 0.8 is 1.0 again.
    getView()->changeZoomMode(4);
    setZoomRadio(getZoomRadio() * factor);
}
