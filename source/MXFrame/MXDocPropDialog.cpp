/*
 * Shows the properties, permissions, fonts and metadata of the document in the frame's active
 * window and writes edits back to it. The constructor keeps a fixed order: it finds the document,
 * builds the pages, fills them and connects the editors last. A text field writes to the document
 * when its editing ends, and the save button then saves the file; a permission asks first and, on
 * yes, is written and saved at once. Without a document the text fields stay empty and the text
 * and permission slots write nothing.
 */
#include "MXDocPropDialog.h"

#include "MXDialogParts_p.h"
#include "MXDocDefine.h"
#include "MXDocument.h"
#include "MXFixedChildFrame.h"
#include "MXFrame.h"
#include "MXFrameLog_p.h"
#include "MXInfoLabel.h"
#include "MXListView.h"
#include "MXMessageBox.h"
#include "MXPushButton.h"
#include "MXScrollCentralArea.h"
#include "MXTinyTabWidget.h"
#include "MXValueLine.h"

#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QSignalMapper>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QXmlStreamWriter>

namespace {

struct PermissionRow
{
    const char *caption;
    const char *property;
    const char *question;
};

// The rows of the security page, in the order of MXDocPropDialog::Permission.
const PermissionRow kPermissionRows[] = {
    {"签章操作", "PermsSignature", "是否保存签章属性权限到文件?"},
    {"水印操作", "PermsWatermark", "是否保存水印属性权限到文件?"},
    {"打印操作", "PermsPrint", "是否保存打印属性权限到文件?"},
    {"导出操作", "PermsExport", "是否保存导出属性权限到文件?"},
    {"批注操作", "PermsAnnot", "是否保存批注属性权限到文件?"},
};

// A value label of the information page: document texts show as they are.
QLabel *valueLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QVBoxLayout *column(int spacing)
{
    // The column has no parent yet; the page's layout adopts it, and the widgets in it, when it is
    // passed to addLayout().
    auto *layout = new QVBoxLayout;
    layout->setSpacing(spacing);
    return layout;
}

// A caption for the column beside `value`'s: both get the taller one's
// height, so that every caption stays level with its value.
MXInfoLabel *levelCaption(const QString &text, QWidget *value)
{
    auto *caption = new MXInfoLabel(text);
    const int height = qMax(caption->sizeHint().height(), value->sizeHint().height());
    caption->setFixedHeight(height);
    value->setFixedHeight(height);
    return caption;
}

// Whether byte `at` of UTF-8 text begins a character (or is its end).
bool startsCharacter(const QByteArray &bytes, int at)
{
    // UTF-8 continuation bytes have the bits 10xxxxxx, so masking with 0xC0 gives 0x80 for them
    // and for no other byte. In "a中" (61 E4 B8 AD) positions 0, 1 and 4 pass, while 2 and 3 fail.
    return at <= 0 || at >= bytes.size() || (uchar(bytes.at(at)) & 0xC0) != 0x80;
}

// The first `count` bytes, shortened to end between two characters.
QByteArray headBytes(const QByteArray &bytes, int count)
{
    // A count below zero or past the end is clamped first. With "a中" and a count of 3 the end
    // steps back from 3 to 1, and only "a" is returned; position 0 passes the test, so the loop
    // ends there at the latest.
    int end = qBound(0, count, bytes.size());
    while (!startsCharacter(bytes, end))
        --end;
    return bytes.left(end);
}

// The last `count` bytes, shortened to start at a character.
QByteArray tailBytes(const QByteArray &bytes, int count)
{
    // Moving forward can use up the whole text: the last 2 bytes of "a中" start inside the
    // character, so start runs to the end and the result is empty. It is never longer than
    // `count`.
    int start = qMax(0, bytes.size() - count);
    while (!startsCharacter(bytes, start))
        ++start;
    return bytes.mid(start);
}

} // namespace

MXDocPropDialog::MXDocPropDialog(MXFrame *frame)
    : MXDialog(frame)
    , m_frame(frame)
{
    MXTool::setModelSkin(this, mxThemeFile(QStringLiteral("dialog/dialog.qss")));
    // createWindow() reads m_doc to decide which pages are enabled, so the document must be found
    // before the pages are built.
    if (MXFixedChildFrame *window = frame ? frame->activeMdiChild() : nullptr)
        m_doc = window->getDoc();
    createWindow();
    MXDialog::setFixedSize(MXUtil_scalePixel(830), MXUtil_scalePixel(664));
    setWindowTitle(tr("文档属性"));
    setTitleFontSize(MXUtil_scalePixel(22));
    // Filling comes before the connections, so it writes nothing back.
    initDlgData();
    createConnects();
}

MXDocPropDialog::~MXDocPropDialog() = default;

// --- Pure helpers -----------------------------------------------------------------

QString MXDocPropDialog::displayPath(const QString &fileName, bool isUrl)
{
    if (!isUrl) {
        // QUrl would encode "%" and cut at "#": a local file is shown as
        // the file it names.
        const QString local = MXDocument::toLocalFilePath(fileName);
        if (!local.isEmpty())
            return local;
    }
    // Reached for URLs and for names that gave no local path. Only the two listed parameters are
    // dropped, with every repetition of them: the query "docIndex=3&user=a" becomes "user=a".
    QUrl url(fileName);
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("docIndex"));
    query.removeAllQueryItems(QStringLiteral("docVersion"));
    url.setQuery(query);
    QString text = url.toString();
    if (text.endsWith(QLatin1Char('?')) || text.endsWith(QLatin1Char('&')))
        text.chop(1);
    return text;
}

QString MXDocPropDialog::GetFitWidthPath(const QString &path, const QString &name, int width)
{
    // Lengths count bytes of UTF-8, the program's 8-bit encoding, so that
    // a Chinese character takes the room of three Latin ones.
    const QByteArray pathBytes = path.toUtf8();
    const QByteArray nameBytes = name.toUtf8();
    const int pathLength = pathBytes.size();
    const int nameLength = nameBytes.size();
    const int chinese = 3;
    // Widths of 11 or less return the whole path, however long. From 12 on, the head counts
    // computed below stay above zero: at 12 they are at least 3 with a short name and exactly 2
    // with a long one.
    if (width > pathLength || width <= 11)
        return path;
    const QByteArray separator = path.contains(QLatin1Char('/')) ? "/" : "\\";
    if (nameLength < width / 2) {
        if (width == pathLength)
            return path;
        // The 4 stands for the three dots and the separator. With width 61 and a name of 10 bytes
        // the head gets 47 bytes, and 47 + 3 + 1 + 10 makes 61; the result is shorter when the
        // head would end inside a character.
        return QString::fromUtf8(headBytes(pathBytes, width - nameLength - 4) + "..." + separator + nameBytes);
    }
    // A name of half the width or more is cut as well: only its last 7 bytes stay, room for one
    // Chinese character and four Latin ones. With width 61 the head gets 51 bytes, and 51 + 3 + 7
    // makes 61.
    return QString::fromUtf8(headBytes(pathBytes, width - 7 - chinese) + "..."
                             + tailBytes(nameBytes, chinese + 4));
}

QString MXDocPropDialog::docUsageName(const QString &usage)
{
    if (usage == QLatin1String("EBook"))
        return tr("电子书");
    if (usage == QLatin1String("ENewsPaper"))
        return tr("电子报刊");
    if (usage == QLatin1String("EMagzine"))
        return tr("电子期刊杂志");
    // An empty or unknown usage ends here too; the comparisons above are case-sensitive.
    return tr("普通文档");
}

// --- Building -----------------------------------------------------------------------

void MXDocPropDialog::createWindow()
{
    auto *central = new QWidget;
    m_tabs = new MXTinyTabWidget(central, false);
    m_tabs->setTabPosition(MXTinyTabWidget::West);
    m_tabs->setTabSpace(MXUtil_scalePixel(18));

    // Tabs appear in the order of this table, and each builder receives the empty scroll area it
    // has to fill. A new page needs a row here, and a look at the enabling rule in the loop below.
    const struct {
        const char *title;
        const char *icon;
        void (MXDocPropDialog::*build)(MXScrollCentralArea *);
    } pages[] = {
        {"文档信息", "dialog/docprop/docprop.png", &MXDocPropDialog::createDocInfo},
        {"安全", "dialog/docprop/safe.png", &MXDocPropDialog::createDocSafe},
        {"字体", "dialog/docprop/font.png", &MXDocPropDialog::createDocFont},
        {"元数据", "dialog/docprop/metadata.png", &MXDocPropDialog::createDocMeta},
        {"公文元数据", "dialog/docprop/official_metadata.png", &MXDocPropDialog::createDocOfficialMeta},
    };
    // Without a document the pages stay enabled. With one, its edit permission decides for every
    // page except the fonts, and disabling the area disables all the fields inside it.
    const bool editable = !m_doc || m_doc->getDocProperty(QStringLiteral("PermsEdit"), -1).toBool();
    for (const auto &page : pages) {
        auto *area = new MXScrollCentralArea;
        (this->*page.build)(area);
        m_tabs->addTab(area, QIcon(mxThemeFile(QLatin1String(page.icon))), tr(page.title));
        // The fonts are only read; every other page writes.
        if (page.build != &MXDocPropDialog::createDocFont)
            area->setEnabled(editable);
    }

    m_ok = new QPushButton(tr("保存"), central);
    m_ok->setObjectName(QStringLiteral("dlgOK"));
    connect(m_ok, &QPushButton::clicked, this, &MXDocPropDialog::slotOkClicked);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(MXUtil_scalePixel(10));
    buttons->addStretch();
    buttons->addWidget(m_ok);

    auto *layout = new QVBoxLayout(central);
    layout->addWidget(m_tabs);
    layout->addLayout(buttons);
    layout->setContentsMargins(MXUtil_scalePixel(50), MXUtil_scalePixel(10), MXUtil_scalePixel(50),
                               MXUtil_scalePixel(30));
    layout->setSpacing(MXUtil_scalePixel(10));
    setCentralWidget(central);
}

void MXDocPropDialog::createDocInfo(MXScrollCentralArea *area)
{
    if (!area)
        return;
    auto *page = new QWidget;
    // Both columns need the same spacing: levelCaption() makes the two heights of a row equal, and
    // with equal gaps the rows stay level all the way down.
    auto *captions = column(MXUtil_scalePixel(2));
    auto *values = column(MXUtil_scalePixel(2));
    // Each call below assigns the member inside its argument, so the widget is stored and placed
    // in one step. initDlgData() uses these members without a null check, so a row taken out here
    // has to go there as well.
    auto addRow = [&](const char *caption, QWidget *value, const char *objectName) {
        value->setObjectName(QLatin1String(objectName));
        captions->addWidget(levelCaption(tr(caption), value));
        values->addWidget(value);
    };
    // Value lines: the toolkit's own kept 32,767 characters of a longer
    // stored value and wrote them back when the field was left.
    auto edit = [page](bool placeholder) {
        QLineEdit *field = MXValueLine::create(page);
        if (placeholder)
            field->setPlaceholderText(tr("请输入"));
        return field;
    };
    addRow("文件名称", m_fileName = valueLabel(page), "docFileName");
    addRow("文档路径", m_path = valueLabel(page), "docPath");
    addRow("文档编号", m_docId = valueLabel(page), "docId");
    addRow("文档标题", m_title = edit(false), "docTitle");
    addRow("文档主题", m_subject = edit(false), "docSubject");
    addRow("文档作者", m_author = edit(false), "docAuthor");
    addRow("文档类型", m_usage = valueLabel(page), "docUsage");
    addRow("摘要", m_abstract = edit(true), "docAbstract");
    addRow("关键词", m_keywords = edit(true), "docKeywords");
    addRow("生成器", m_creator = valueLabel(page), "docCreator");
    addRow("版本", m_version = valueLabel(page), "docVersion");
    addRow("创建时间", m_created = valueLabel(page), "docCreated");
    addRow("修改时间", m_modified = valueLabel(page), "docModified");
    captions->addStretch();
    values->addStretch();

    auto *layout = new QHBoxLayout(page);
    layout->setSpacing(MXUtil_scalePixel(10));
    layout->setContentsMargins(MXUtil_scalePixel(25), 0, 0, 0);
    // Adding the columns to the page's layout also makes the page the parent of the captions,
    // which levelCaption() creates without one.
    layout->addLayout(captions);
    layout->addLayout(values, 1);
    area->setWidget(page);
}

void MXDocPropDialog::createDocSafe(MXScrollCentralArea *area)
{
    if (!area)
        return;
    auto *page = new QWidget;
    auto *captions = column(MXUtil_scalePixel(5));
    auto *combos = column(MXUtil_scalePixel(5));
    // One index links these names, kPermissionRows and m_permissions, so a new permission needs an
    // entry at the same place in both tables and a matching Permission value.
    const char *const names[] = {"permSign", "permWatermark", "permPrint", "permExport", "permAnnot"};
    for (int row = 0; row < PermissionCount; ++row) {
        auto *combo = new QComboBox(page);
        combo->setObjectName(QLatin1String(names[row]));
        // With this delegate the rows of the drop-down list follow the item rules of a style
        // sheet, which a combo's default delegate can ignore.
        combo->setItemDelegate(new QStyledItemDelegate(combo));
        // Index 0 forbids, 1 allows: the index is the permission.
        combo->addItem(tr("不允许"));
        combo->addItem(tr("允许"));
        captions->addWidget(levelCaption(tr(kPermissionRows[row].caption), combo));
        combos->addWidget(combo);
        m_permissions[row] = combo;
    }
    captions->addStretch();
    combos->addStretch();
    auto *layout = new QHBoxLayout(page);
    layout->setContentsMargins(MXUtil_scalePixel(25), 0, 0, 0);
    layout->addLayout(captions);
    layout->addLayout(combos);
    layout->addStretch();
    area->setWidget(page);
}

void MXDocPropDialog::createDocFont(MXScrollCentralArea *area)
{
    if (!area)
        return;
    auto *page = new QWidget;
    m_fonts = new MXListView(page);
    m_fonts->setObjectName(QStringLiteral("docFonts"));
    m_fonts->setIconBgcVisible(false);
    m_fonts->setLineColor(QColor(32, 53, 74));
    m_fonts->setBackColor(QColor(255, 255, 255, 0), QColor(200, 200, 200), QColor(200, 200, 200, 150));
    m_fonts->setTextColor(QColor(10, 10, 10), QColor(254, 255, 239), QColor(10, 10, 10));
    m_fonts->setInfoVisible(false);
    m_fonts->setLineVisible(false);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(MXUtil_scalePixel(25), 0, 0, 0);
    layout->addWidget(m_fonts);
    area->setWidget(page);
}

// --- Filling ------------------------------------------------------------------------

void MXDocPropDialog::initDlgData()
{
    // The editors keep the state the builders gave them, and createConnects() still runs
    // afterwards.
    if (!m_doc)
        return;
    const QString path = displayPath(m_doc->fileName(), m_doc->isUrl());
    // For a local file the name is what follows the last "/"; without one, lastIndexOf() gives -1,
    // the cut starts at 0 and the whole path is the name. A URL takes the name the document
    // reports instead.
    const QString name
        = m_doc->isUrl() ? m_doc->cloudFileName() : path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    m_fileName->setText(name);
    // The label gets at most 61 bytes of UTF-8 once the path is longer than that, so the tool tip
    // carries the full path.
    m_path->setText(GetFitWidthPath(path, name, 61));
    m_path->setToolTip(path);

    auto value = [this](const char *property) {
        return m_doc->getDocProperty(QLatin1String(property), -1).toString();
    };
    m_docId->setText(value("DocID"));
    MXValueLine::put(m_title, value("Title"));
    MXValueLine::put(m_subject, value("Subject"));
    MXValueLine::put(m_author, value("Author"));
    m_usage->setText(docUsageName(value("DocUsage")));
    MXValueLine::put(m_abstract, value("Abstract"));
    MXValueLine::put(m_keywords, value("Keywords"));
    m_creator->setText(value("Creator"));
    m_version->setText(value("CreateVersion"));
    m_created->setText(value("CreationDate"));
    m_modified->setText(value("ModDate"));

    for (int row = 0; row < PermissionCount; ++row) {
        // A property that is missing or does not convert to true shows as forbidden.
        const bool allowed = m_doc->getDocProperty(QLatin1String(kPermissionRows[row].property), -1).toBool();
        // A combo with items starts at index 0, so an allowed permission changes the index here.
        // Were the slots already connected, each one would open its question box while the dialog
        // is being built.
        m_permissions[row]->setCurrentIndex(allowed ? 1 : 0);
    }
    fillFonts();
    updateMetaDataView();
    updateOfficialMetaDataView();
}

void MXDocPropDialog::fillFonts()
{
    // The stream writer escapes the names, so a font called a<&"b stays a
    // name and does not break the list.
    QString xml;
    QXmlStreamWriter writer(&xml);
    writer.setCodec("UTF-8");
    writer.setAutoFormatting(true);
    writer.writeStartDocument(QStringLiteral("1.0"));
    writer.writeStartElement(QStringLiteral("root"));
    writer.writeStartElement(QStringLiteral("layout"));
    // Each font becomes a node with two child nodes, one for its encoding and one for its type. A
    // document without fonts still gives a complete list text, with an empty layout element.
    for (const MXFontInfo &font : m_doc->getFontInfo()) {
        writer.writeStartElement(QStringLiteral("Node"));
        writer.writeAttribute(QStringLiteral("label"), font.name);
        writer.writeAttribute(QStringLiteral("collapse"), QStringLiteral("0"));
        writer.writeStartElement(QStringLiteral("Node"));
        writer.writeAttribute(QStringLiteral("label"), tr("编码:") + font.charset);
        writer.writeEndElement();
        writer.writeStartElement(QStringLiteral("Node"));
        writer.writeAttribute(QStringLiteral("label"), tr("类型:") + font.type);
        writer.writeEndElement();
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    m_fonts->readDataString(xml);
}

void MXDocPropDialog::createConnects()
{
    // editingFinished comes when the user presses Return or the field loses the focus, not at each
    // key, so a half-typed value is not written. It can also come when nothing was changed.
    connect(m_title, &QLineEdit::editingFinished, this, &MXDocPropDialog::slotDocTitleChanged);
    connect(m_subject, &QLineEdit::editingFinished, this, &MXDocPropDialog::slotDocThemeChanged);
    connect(m_author, &QLineEdit::editingFinished, this, &MXDocPropDialog::slotDocAuthorChanged);
    connect(m_abstract, &QLineEdit::editingFinished, this, &MXDocPropDialog::slotDocAbstractChanged);
    connect(m_keywords, &QLineEdit::editingFinished, this, &MXDocPropDialog::slotDocKeywordChanged);
    // The signal is overloaded in Qt 5, so the int version has to be picked by hand. It also fires
    // when code changes the index, which is why askPermission() blocks signals when it puts a
    // combo back.
    const auto changed = QOverload<int>::of(&QComboBox::currentIndexChanged);
    connect(m_permissions[Sign], changed, this, &MXDocPropDialog::slotSignOpeChanged);
    connect(m_permissions[Watermark], changed, this, &MXDocPropDialog::slotWatermarkOpeChanged);
    connect(m_permissions[Print], changed, this, &MXDocPropDialog::slotPrintOpeChanged);
    connect(m_permissions[Export], changed, this, &MXDocPropDialog::slotExportOpeChanged);
    connect(m_permissions[Annot], changed, this, &MXDocPropDialog::slotAnnotOpe);
    // Only fields already in the list are connected, so it must be filled before this runs. The
    // numbers start at 1: the first field reaches slotDocMetaDataChanged() as 1, not 0.
    for (int field = 0; field < m_officialFields.size(); ++field) {
        QLineEdit *editor = m_officialFields.at(field);
        m_officialMapper->setMapping(editor, field + 1);
        connect(editor, &QLineEdit::editingFinished, m_officialMapper,
                QOverload<>::of(&QSignalMapper::map));
    }
    connect(m_officialMapper, &QSignalMapper::mappedInt, this,
            &MXDocPropDialog::slotDocMetaDataChanged);
    connect(m_metaAdd, &QAbstractButton::clicked, this, &MXDocPropDialog::slotAddDocMetaData);
    connect(m_metaRemove, &QAbstractButton::clicked, this, &MXDocPropDialog::slotRemoveDocMetaData);
}

// --- Writing ------------------------------------------------------------------------

void MXDocPropDialog::slotOkClicked()
{
    // Only a click on the save button passes: called directly from ordinary code, sender() is null
    // and nothing is saved or closed.
    if (sender() != m_ok)
        return;
    m_frame->saveFile();
    accept();
}

void MXDocPropDialog::writeText(const char *property, QLineEdit *field)
{
    // The document writes only a value it does not hold already.
    if (m_doc)
        m_doc->setDocProperty(QLatin1String(property), QVariant(MXValueLine::value(field)), -1);
}

void MXDocPropDialog::slotDocTitleChanged() { writeText("Title", m_title); }
void MXDocPropDialog::slotDocThemeChanged() { writeText("Subject", m_subject); }
void MXDocPropDialog::slotDocAuthorChanged() { writeText("Author", m_author); }
void MXDocPropDialog::slotDocAbstractChanged() { writeText("Abstract", m_abstract); }
void MXDocPropDialog::slotDocKeywordChanged() { writeText("Keywords", m_keywords); }

// Each combo has a slot of its own because the signal carries only the new index, not the row it
// belongs to.
void MXDocPropDialog::slotSignOpeChanged(int index) { askPermission(Sign, index); }
void MXDocPropDialog::slotWatermarkOpeChanged(int index) { askPermission(Watermark, index); }
void MXDocPropDialog::slotPrintOpeChanged(int index) { askPermission(Print, index); }
void MXDocPropDialog::slotExportOpeChanged(int index) { askPermission(Export, index); }
void MXDocPropDialog::slotAnnotOpe(int index) { askPermission(Annot, index); }

// Runs after the combo has already changed, so `index` is the new choice while the document still
// holds the old one. Each of the three outcomes has to settle that difference: write the choice,
// close the dialog, or put the combo back.
void MXDocPropDialog::askPermission(Permission row, int index)
{
    if (!m_doc)
        return;
    const PermissionRow &what = kPermissionRows[row];
    MXMessageBox box(this);
    box.setStandardButtons(MXMessageBox::Yes | MXMessageBox::No);
    box.setText(tr("提示"), tr(what.question));
    box.setButtonText(MXMessageBox::Yes, tr("保存"));
    box.setButtonText(MXMessageBox::No, tr("不保存"));
    box.setIcon(MXMessageBox::Information);
    const int answer = box.doModel();
    if (answer == MXMessageBox::Yes) {
        // The print permission carries the copy limit along: the dialog does
        // not edit it, so the document's own limit is written back.
        const QVariant value = row == Print
            ? QVariant(QStringLiteral("%1,%2").arg(index).arg(
                  m_doc->getDocProperty(QStringLiteral("PermsPrintCount"), -1).toInt()))
            : QVariant(index == 1);
        m_doc->setDocProperty(QLatin1String(what.property), value, -1);
        MXFRAME_INFO("MXDocPropDialog", QStringLiteral("permission %1 set to %2").arg(what.property).arg(index));
        // The whole document is saved, so text fields already written to it reach the file as
        // well, before the save button is used.
        m_frame->saveFile();
    } else if (answer == MXMessageBox::No) {
        // This closes the whole property dialog, not just the question, and leaves the permission
        // in the document as it was.
        close();
    } else {
        // Closed without an answer: the combo goes back to what the
        // document holds, so it never shows a permission it lacks.
        QSignalBlocker blocker(m_permissions[row]);
        m_permissions[row]->setCurrentIndex(index == 1 ? 0 : 1);
    }
}

void MXDocPropDialog::showNotice(const QString &text)
{
    MXMessageBox::information(this, tr("提示"), text, MXMessageBox::Ok, MXMessageBox::Information);
}
