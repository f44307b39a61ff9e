/*
 * Takes the user from a choice of data to an opened preview. The two radio buttons enable either
 * the file controls or the table, and the table's enabled state later decides where the data comes
 * from. The preview button loads the generator, gathers an XML document, has a new file written to
 * the preview folder, closes the dialog, opens the file and prunes old previews. A failure up to
 * the generator's result shows a message and leaves the dialog open for another try. Export shares
 * the building of the document but saves it to a file of the user's choice.
 */
#include "PreviewSourceSelectDialog.h"

#include "FieldDataDelegate.h"
#include "FieldDataListModel.h"
#include "MXDocManager.h"
#include "MXFileDialog.h"
#include "MXGlobalManager.h"
#include "MXMainWindow.h"
#include "MXMessageBox.h"
#include "MXRecentFileManager.h"
#include "MXScale.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXTool.h"
#include "OvlGeneratorLibrary.h"
#include "PreviewData.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTextStream>
#include <QVBoxLayout>

PreviewSourceSelectDialog::PreviewSourceSelectDialog(QWidget *parent, const QString &templatePath,
                                                     const QList<FieldItem *> &topLevelFields)
    : MXDialog(parent)
    , m_templatePath(templatePath)
{
    setObjectName(QStringLiteral("PreviewSourceSelectDialog"));
    setWindowTitle(tr("预览"));
    MXDialog::setFixedSize(MXUtil_scalePixel(480), MXUtil_scalePixel(640));
    if (MXTheme *theme = MXThemeManager::instance()->theme())
        MXTool::setModelSkin(this, theme->resource(QStringLiteral("dialog/dialog.qss")));
    // Has to come first: it creates the widgets that the model, the delegate and the connections
    // below are attached to.
    buildForm();
    m_model = new FieldDataListModel(topLevelFields, this);
    m_table->setModel(m_model);
    m_table->setItemDelegate(new FieldDataDelegate(m_table));
    connect(m_ok, &QPushButton::clicked, this, &PreviewSourceSelectDialog::on_dlgOK_clicked);
    connect(m_export, &QPushButton::clicked, this, &PreviewSourceSelectDialog::on_dlgExport_clicked);
    connect(m_selectFile, &QPushButton::clicked, this, &PreviewSourceSelectDialog::on_selectFile_clicked);
    connect(m_fromData, &QRadioButton::toggled, this, &PreviewSourceSelectDialog::on_fromData_toggled);
    connect(m_fromFile, &QRadioButton::toggled, this, &PreviewSourceSelectDialog::on_fromFile_toggled);
}

void PreviewSourceSelectDialog::buildForm()
{
    auto *body = new QWidget(this);
    auto *outer = new QVBoxLayout(body);
    outer->setContentsMargins(MXUtil_scalePixel(23), MXUtil_scalePixel(20), MXUtil_scalePixel(23), MXUtil_scalePixel(10));
    // Both radio buttons have the same parent, which makes them exclusive: checking one unchecks
    // the other, and both then emit toggled.
    m_fromFile = new QRadioButton(tr("来源于文件"), body);
    m_fromFile->setObjectName(QStringLiteral("fromFile"));
    outer->addWidget(m_fromFile);
    auto *fileRow = new QHBoxLayout;
    fileRow->addSpacing(MXUtil_scalePixel(20));
    m_fileName = new QLineEdit(body);
    m_fileName->setObjectName(QStringLiteral("selectFilename"));
    m_fileName->setEnabled(false);
    fileRow->addWidget(m_fileName, 20);
    m_selectFile = new QPushButton(tr("浏览"), body);
    m_selectFile->setObjectName(QStringLiteral("selectFile"));
    m_selectFile->setEnabled(false);
    fileRow->addWidget(m_selectFile, 2);
    outer->addLayout(fileRow);
    m_fromData = new QRadioButton(tr("来源于填充数据"), body);
    m_fromData->setObjectName(QStringLiteral("fromData"));
    // Checked before the constructor connects toggled, so no slot runs for it. The starting states
    // are therefore set by hand: the file controls are disabled above, while the table and the
    // export button are enabled by default.
    m_fromData->setChecked(true);
    outer->addWidget(m_fromData);
    auto *tableRow = new QHBoxLayout;
    tableRow->addSpacing(MXUtil_scalePixel(20));
    m_table = new QTableView(body);
    m_table->setObjectName(QStringLiteral("fieldDataList"));
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->horizontalHeader()->setDefaultSectionSize(MXUtil_scalePixel(100));
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->verticalHeader()->hide();
    tableRow->addWidget(m_table, 20);
    outer->addLayout(tableRow, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_export = new QPushButton(tr("导出数据文件"), body);
    m_export->setObjectName(QStringLiteral("dlgExport"));
    m_export->setMinimumSize(MXUtil_scalePixel(121), MXUtil_scalePixel(31));
    buttons->addWidget(m_export);
    m_ok = new QPushButton(tr("预览"), body);
    m_ok->setObjectName(QStringLiteral("dlgOK"));
    m_ok->setMinimumSize(MXUtil_scalePixel(91), MXUtil_scalePixel(31));
    buttons->addWidget(m_ok);
    outer->addLayout(buttons);
    setCentralWidget(body);
}

// An empty title means an error; the export's success message comes through here as well, with a
// title of its own.
void PreviewSourceSelectDialog::showError(const QString &text, const QString &title)
{
    MXMessageBox::information(this, title.isEmpty() ? tr("错误") : title, text, MXMessageBox::Ok,
                              MXMessageBox::Information);
}

void PreviewSourceSelectDialog::on_fromData_toggled(bool checked)
{
    // More than appearance: dataDocument asks the table whether it is enabled to learn which
    // source was chosen.
    m_table->setEnabled(checked);
    m_export->setEnabled(checked);
}

void PreviewSourceSelectDialog::on_fromFile_toggled(bool checked)
{
    m_fileName->setEnabled(checked);
    m_selectFile->setEnabled(checked);
}

void PreviewSourceSelectDialog::on_selectFile_clicked()
{
    // The suite's own dialog: Chinese columns, the whole date in sight.
    const QString path = getOpenFileName(this, tr("打开数据文件").toUtf8().constData(),
        MXGlobalManager::instance()->lastFileDialogPath(), tr("数据文件(*.xml)"), nullptr);
    // Cancelling gives an empty path and keeps the file chosen earlier.
    if (!path.isEmpty())
        m_fileName->setText(path);
}

bool PreviewSourceSelectDialog::buildPreviewData(QDomDocument *doc)
{
    if (!doc)
        return false;
    // Both checks come before anything is put into the document, so it is unchanged when false is
    // returned. Each check names only the first offending row, and a bad name is reported before a
    // bad picture.
    const QList<QPair<QString, QString>> rows = m_model->rows();
    // A DataRef becomes an element name: one that is none would make the
    // data unreadable.
    const QString bad = PreviewData::firstInvalidName(rows);
    if (!bad.isEmpty()) {
        showError(tr("DataRef[%1]不是有效的XML名称！").arg(bad));
        return false;
    }
    const QString notPicture = m_model->firstNonPicture();
    if (!notPicture.isEmpty()) {
        showError(tr("DataRef[%1]的值不是图片！").arg(notPicture));
        return false;
    }
    PreviewData::build(rows, doc);
    return true;
}

void PreviewSourceSelectDialog::on_dlgExport_clicked()
{
    QString path = getSaveFileName(this, tr("导出数据文件").toUtf8().constData(),
        MXGlobalManager::instance()->lastFileDialogPath(), tr("数据文件(*.xml)"), nullptr);
    if (path.isEmpty())
        return;
    // A name typed without a suffix gets one: "data" becomes "data.xml", while "data.txt" stays as
    // it is.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".xml");
    // Built before the file is opened, because opening truncates: when a row is refused, an
    // existing file keeps its content.
    QDomDocument doc;
    if (!buildPreviewData(&doc))
        return;
    // A FIFO chosen here would hold the open until something reads it, a
    // device would swallow the data: only a regular file is written.
    QFile file(path);
    const MXFileHead opened = MXUtil_openRegularFile(&file, QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    if (opened != MXFileHead::Read) {
        showError(opened == MXFileHead::NotRegular ? tr("文件打开失败！") + QLatin1Char('\n') + MXUtil_notRegularText(path)
                                                   : tr("文件打开失败！"));
        return;
    }
    QTextStream out(&file);
    // Must be set before the save, which takes the encoding of the XML declaration from the
    // stream. The bytes and the declaration thus both say UTF-8.
    out.setCodec("UTF-8");
    doc.save(out, 4, QDomNode::EncodingFromTextStream);
    out.flush();
    // A full disc or a lost device shows only here: success is told only
    // when every byte reached the file.
    const bool written = out.status() == QTextStream::Ok && file.flush() && file.error() == QFileDevice::NoError;
    file.close();
    // Closing can fail too, so the error is read once more afterwards.
    if (!written || file.error() != QFileDevice::NoError) {
        showError(tr("文件导出失败！"));
        return;
    }
    showError(tr("文件导出成功！"), tr("成功"));
}

bool PreviewSourceSelectDialog::dataDocument(QDomDocument *doc)
{
    // The table is enabled exactly while its radio button is checked, so this is the test for the
    // chosen source.
    if (m_table->isEnabled())
        return buildPreviewData(doc);
    const QString path = m_fileName->text();
    // An empty name field, as it is before a file has been chosen, takes this way too, and the
    // generator then gets a document without content.
    if (!QFileInfo::exists(path))
        return true; // no file: empty data
    switch (PreviewData::readFile(path, doc)) {
    case PreviewData::FileBroken:
        showError(tr("载入数据文件失败！"));
        return false;
    case PreviewData::FileNotRegular:
        showError(tr("载入数据文件失败！") + QLatin1Char('\n') + MXUtil_notRegularText(path));
        return false;
    case PreviewData::FileWrongRoot:
        showError(tr("不是有效的Orvanta模板制作器数据文件！"));
        return false;
    default:
        return true;
    }
}

void PreviewSourceSelectDialog::on_dlgOK_clicked()
{
    // Loading comes first, so a missing library is reported before the rows are checked or a
    // folder is made. After the first success it costs only a table lookup.
    switch (OvlGeneratorLibrary::load()) {
    case OvlGeneratorLibrary::NotLoaded:
        showError(tr("载入OFD生成库[%1]失败！").arg(OvlGeneratorLibrary::path()));
        return;
    case OvlGeneratorLibrary::NoFunction:
        showError(tr("库[%1]解析ovl_generate_ofd函数失败！").arg(OvlGeneratorLibrary::path()));
        return;
    default:
        break;
    }
    QDomDocument doc;
    if (!dataDocument(&doc))
        return;
    const QString folder = PreviewData::folder();
    const QString out = folder.isEmpty() ? QString() : PreviewData::nextPath(folder);
    // Without an output path the generator is not called at all; the 5 set here then appears as
    // the number in the failure message.
    const int rc = out.isEmpty() ? 5 : OvlGeneratorLibrary::generate(m_templatePath, doc.toString(1).toUtf8(), out);
    // A zero result is not enough, the output file must exist as well. If it does not, the message
    // shows [0].
    if (rc != 0 || !QFileInfo::exists(out)) {
        QString text = tr("生成预览文件失败[%1]！").arg(rc);
        const QString field = rc == 4 ? OvlGeneratorLibrary::failedDataRef() : QString();
        // The generator stops at the first value it cannot draw: the other
        // QR codes whose texts are too long are named too, so that one
        // round of mends is enough.
        QStringList fields;
        // Further fields are looked up only when the library has named one. Its own field is put
        // first, and removeDuplicates keeps the first of equal entries, so it stays at the head of
        // the list even if codesTooLong names it again.
        if (!field.isEmpty())
            fields << field << m_model->codesTooLong(doc);
        fields.removeDuplicates();
        for (const QString &name : qAsConst(fields))
            text += QLatin1Char('\n') + tr("DataRef[%1]的值无法绘制！").arg(name);
        showError(text);
        return;
    }
    // Stored before accept(), so that code reacting to the accepted dialog can already read
    // previewPath().
    m_previewPath = out;
    accept();
    openPreview(out);
    // Comes after the opening, so the new preview can already count among the open documents.
    // Older previews still open are spared and get another chance to be removed after a later run.
    PreviewData::prune(folder, PreviewData::keptPreviews,
                       [](const QString &path) { return MXDocManager::instance()->getDoc(path) != nullptr; });
}

void PreviewSourceSelectDialog::openPreview(const QString &path)
{
    // Emitted before the parent is looked at: when the parent is no MXMainWindow, nothing is
    // opened here and a listener has to act on the path itself.
    emit previewGenerated(path);
    auto *window = qobject_cast<MXMainWindow *>(parentWidget());
    if (!window)
        return;
    window->openFile(path);
    // Previews are pruned in time, so an entry among the recent files would end up pointing at a
    // removed file. Taking it out after openFile also catches an entry added by the opening.
    QString listed = path;
    if (MXRecentFileManager *recent = MXGlobalManager::instance()->recentFileManager())
        recent->removeFile(listed);
}
