// "插入文件": pages of another file and where they go.

#include "MXInsertFileDlg.h"

#include "MXDialogParts_p.h"
#include "MXDocument.h"
#include "MXFileDialog.h"
#include "MXFixedChildFrame.h"
#include "MXFrame.h"
#include "MXFrameLog_p.h"
#include "MXInsertPlace.h"
#include "MXMessageBox.h"

#include <QButtonGroup>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

// The given file is opened right here to count its pages. If that fails, the dialog still appears;
// the reason waits in m_fileProblem until OK is pressed or another file is chosen.
MXInsertFileDlg::MXInsertFileDlg(int page, const QString &path, MXFrame *frame)
    : MXDialog(frame)
{
    buildForm();
    mxFrameDialog(this, 451, 490, tr("插入文件"));
    MXFixedChildFrame *window = frame ? frame->activeMdiChild() : nullptr;
    MXDocument *doc = window ? window->getDoc() : nullptr;
    m_place->setPages(page, doc ? doc->getPageCount() : 0);
    m_file->setText(path);
    m_filePages = filePageCount(path, &m_fileProblem);
}

// Placed here because deleting m_place needs the complete MXInsertPlace, which the header only
// declares.
MXInsertFileDlg::~MXInsertFileDlg() = default;

QString MXInsertFileDlg::fileFilter()
{
    return tr("文件(*.ofd *.pdf *.jpg *.png)");
}

// Returns at least 1 or else -1, never 0, so callers test for less than 1. *why is written only on
// failure and stays untouched on success or for an empty path; a caller that reuses its string has
// to clear it.
int MXInsertFileDlg::filePageCount(const QString &path, QString *why)
{
    if (path.isEmpty())
        return -1;
    // Outside the registry: the document the user has open under that name
    // keeps its state, and this one goes at once.
    MXDocument doc;
    if (!doc.open(path)) {
        MXFRAME_INFO("MXInsertFileDlg", QStringLiteral("cannot open %1: %2").arg(path, doc.loadError()));
        if (why)
            *why = doc.loadError();
        return -1;
    }
    const int kind = doc.fileFormat();
    // Formats 2 to 4 count as one page without asking getPageCount(). The count has to be taken
    // before close().
    const int pages = kind >= 2 && kind <= 4 ? 1 : doc.getPageCount();
    doc.close();
    if (pages < 1 && why)
        *why = tr("文档没有页面");
    return pages > 0 ? pages : -1;
}

// Joins up to three lines. For "/tmp/a.pdf" with the reason "damaged" these are the heading, the
// path and "damaged"; if the reason already contains the path, the separate path line is dropped.
// The comparison uses native separators, the form shown to the user.
QString MXInsertFileDlg::openFailureText(const QString &path, const QString &why)
{
    const QString shown = QDir::toNativeSeparators(path);
    QStringList lines {tr("文件打开失败")};
    // A reason that names the file stands for both lines.
    if (!why.contains(shown))
        lines << shown;
    if (!why.isEmpty())
        lines << why;
    return lines.join(QLatin1Char('\n'));
}

// Source, page range, position and buttons are appended to one layout in the order they appear on
// screen.
void MXInsertFileDlg::buildForm()
{
    QVBoxLayout *layout = MXInsertPlace::makeContent(this);
    QWidget *content = centralWidget();
    MXInsertPlace::addTitle(layout, tr("来源"), "srclabel");
    auto *fileRow = new QHBoxLayout;
    auto *fileLabel = new QLabel(tr("文件位置："), content);
    fileLabel->setObjectName(QStringLiteral("fileLabel"));
    fileLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_file = new QLineEdit(content);
    m_file->setObjectName(QStringLiteral("file"));
    // The user can change the path only through chooseFile(), which keeps m_filePages in step with
    // it.
    m_file->setReadOnly(true);
    m_choose = new QPushButton(QStringLiteral("..."), content);
    m_choose->setObjectName(QStringLiteral("selFileBtn"));
    m_choose->setFixedSize(MXUtil_scalePixel(30), MXUtil_scalePixel(34));
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(m_choose);
    layout->addLayout(fileRow);

    MXInsertPlace::addTitle(layout, tr("页面范围"), "pageRangeLabel");
    m_all = new QRadioButton(tr("全部页面"), content);
    m_all->setObjectName(QStringLiteral("allPage"));
    m_all->setChecked(true);
    layout->addWidget(m_all);
    auto *someRow = new QHBoxLayout;
    someRow->setObjectName(QStringLiteral("partPageGroup"));
    someRow->setSpacing(0);
    someRow->setContentsMargins(0, 0, 0, 0);
    m_some = new QRadioButton(tr("部分页面："), content);
    m_some->setObjectName(QStringLiteral("partPage"));
    m_desc = new QLineEdit(content);
    m_desc->setObjectName(QStringLiteral("pageDesc"));
    someRow->addWidget(m_some);
    someRow->addWidget(m_desc, 1);
    layout->addLayout(someRow);
    // Radio buttons under one parent form a single exclusive set in Qt unless groups part them.
    // Those of the position section share this parent, so without groups choosing a place would
    // clear the page range.
    auto *rangeGroup = new QButtonGroup(this);
    rangeGroup->addButton(m_all);
    rangeGroup->addButton(m_some);

    m_place.reset(new MXInsertPlace(content, layout, 10));
    // addButtons() connects only the cancel button; the returned OK button has to be led through
    // the checks in onOk().
    connect(MXInsertPlace::addButtons(layout, this), &QPushButton::clicked, this, &MXInsertFileDlg::onOk);
    connect(m_choose, &QPushButton::clicked, this, &MXInsertFileDlg::chooseFile);
    // Typing a page text means some pages.
    connect(m_desc, &QLineEdit::textEdited, m_some, [this]() { m_some->setChecked(true); });
}

// A cancelled choice or a file without pages leaves the earlier file, its page count and its
// problem text as they were.
void MXInsertFileDlg::chooseFile()
{
    const QString path = getOpenFileName(this, "打开文件", QString(), fileFilter(), nullptr);
    clearMousePress();
    if (path.isEmpty())
        return;
    // Kept in a local string so that a failed choice does not replace the reason belonging to the
    // file still shown.
    QString why;
    const int pages = filePageCount(path, &why);
    if (pages < 1) {
        MXMessageBox::information(this, tr("错误"), openFailureText(path, why), MXMessageBox::Ok, MXMessageBox::Error);
        return;
    }
    // Path, count and problem describe the same file and have to change together; onOk() relies on
    // the match.
    m_file->setText(path);
    m_filePages = pages;
    m_fileProblem.clear();
}

// Checks position, file and page range in that order and reports the first one that fails. The
// dialog stays open after a refusal.
void MXInsertFileDlg::onOk()
{
    QString refusal = m_place->refusal();
    // A file without pages gets its own message with path and reason. Returning here also means
    // that the range check below works with a count of at least 1.
    if (refusal.isEmpty() && m_filePages < 1) {
        MXMessageBox::information(this, tr("错误"), openFailureText(fileName(), m_fileProblem),
            MXMessageBox::Ok, MXMessageBox::Error);
        return;
    }
    // Tests the very string the caller will read from getPageDesc(), including "*" for all pages.
    if (refusal.isEmpty() && MXDocument::listedPages(getPageDesc(), m_filePages).isEmpty())
        refusal = tr("页面范围无效（共%1页）").arg(m_filePages);
    MXInsertPlace::acceptUnless(this, refusal);
}

// Counted from 1; one past the document's last page means appending.
int MXInsertFileDlg::getInsertPageNo() const
{
    return m_place->position();
}

QString MXInsertFileDlg::fileName() const
{
    return m_file->text();
}

// The typed text is ignored while all pages are chosen, so leftovers in the field do no harm.
QString MXInsertFileDlg::getPageDesc() const
{
    return m_all->isChecked() ? QStringLiteral("*") : m_desc->text();
}
