/*
 * Draws one MXVerifyEntry as a result row, a group of seal values, a group of signature values and
 * a button row. The constructor builds all labels once, and showEntry then only changes their
 * texts, so the same panel can show one entry after another. It keeps no pointer to the entry, so
 * whoever handles the certificate link must know which one is shown. Long values stay whole in the
 * label and its tool tip and are shortened by fittedText while painting.
 */
#include "MXVerifyPanel.h"

#include "Log.h"
#include "MXCertTool.h"
#include "MXDialogParts_p.h"
#include "MXSignPropertyDlg.h"
#include "MXVerifyEntry.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// A value drawn elided to its cell, so that a long seal name or provider
// never widens the grid out of line with the captions; the reason line
// wraps to two lines and is shortened inside the path it names
// (MXVerifyPanel::fittedText).
class ElidedValue : public QLabel
{
public:
    explicit ElidedValue(QWidget *parent, int lines = 1)
        : QLabel(parent)
        , m_lines(lines)
    {
        setTextFormat(Qt::PlainText);
        // An ignored width hint lets the grid's stretch factors alone decide how wide the cell is.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    // Without a minimum width of 0 a long text would still hold the cell open.
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRect area = contentsRect();
        // The text is fitted anew at each paint, so a resize shows more or less of it and text()
        // still returns the full value.
        const QString shown = MXVerifyPanel::fittedText(text(), fontMetrics(), area.width(), m_lines);
        // Wrapping anywhere is needed for paths, which may have no spaces to break at; fitsLines
        // measures with the same flag.
        const int wrap = m_lines > 1 ? int(Qt::TextWrapAnywhere) : 0;
        style()->drawItemText(&painter, area, int(alignment()) | wrap, palette(), isEnabled(), shown,
                              foregroundRole());
    }

private:
    int m_lines;
};

// Whether the text, wrapped anywhere, takes at most `lines` lines of width.
bool fitsLines(const QString &text, const QFontMetrics &metrics, int width, int lines)
{
    if (lines <= 1)
        return metrics.horizontalAdvance(text) <= width;
    // The rectangle is four times as high as allowed, leaving room for the text to run past the
    // limit and be measured.
    const QRect needed = metrics.boundingRect(QRect(0, 0, width, lines * 4 * metrics.lineSpacing()),
        int(Qt::TextWrapAnywhere), text);
    // The last line needs no line spacing below it, so two lines may take one lineSpacing plus one
    // height. The width is tested too, for a cell narrower than a single character.
    return needed.width() <= width && needed.height() <= (lines - 1) * metrics.lineSpacing() + metrics.height();
}

// The longest path written between full-width brackets: "（/home/...）".
QPair<int, int> longestBracketedPath(const QString &text)
{
    static const QRegularExpression path(QStringLiteral("（(/[^（）]*)）"));
    // A start of -1 means that no path was found, which fittedText tests for.
    QPair<int, int> longest(-1, 0);
    for (auto it = path.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch found = it.next();
        // Only a strictly longer path replaces the one held, so the first of equal length wins.
        if (found.capturedLength(1) > longest.second)
            longest = qMakePair(found.capturedStart(1), found.capturedLength(1));
    }
    return longest;
}

QString px(int value)
{
    return QString::number(MXUtil_scalePixel(value));
}

// Minimum and maximum height are the same, which fixes the row height whatever the text. A weight
// of 0 leaves the font weight unset.
QString textStyle(int height, int fontSize, int weight)
{
    QString style = QStringLiteral("QLabel{min-height:%1px;max-height:%1px;font-size:%2px;"
                                   "color:#333333;")
                        .arg(px(height), px(fontSize));
    if (weight > 0)
        style += QStringLiteral("font-weight:%1;").arg(weight);
    return style + QLatin1Char('}');
}

// Captions keep their width (all are five characters, so both groups line
// up); the values share the rest, the second pair's more for seal names.
void setColumns(QGridLayout *grid)
{
    // The columns are caption, value, gap, caption, value; a stretch of 0 keeps a caption at its
    // own width.
    const int stretches[] = {0, 6, 1, 0, 8};
    for (int column = 0; column < 5; ++column)
        grid->setColumnStretch(column, stretches[column]);
}

QString groupStyle()
{
    return QStringLiteral("QGroupBox{border:0.5px solid rgb(213,213,213);margin-top:0.5ex;}");
}

} // namespace

MXVerifyPanel::MXVerifyPanel(QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(MXUtil_scalePixel(10));
    outer->addWidget(makeResultRow());
    outer->addWidget(makeSealGroup());
    outer->addWidget(makeSignatureGroup());
    outer->addStretch();
    outer->addLayout(makeButtonRow());
    // This has to come last, since it writes to labels that the calls above create.
    showEntry(nullptr);
}

QWidget *MXVerifyPanel::makeResultRow()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    const int margin = MXUtil_scalePixel(10);
    layout->setContentsMargins(margin, margin, margin, margin);
    m_picture = new QLabel(row);
    m_picture->setObjectName(QStringLiteral("resultPicture"));
    m_picture->setFixedSize(MXUtil_scalePixel(35), MXUtil_scalePixel(35));
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setStyleSheet(QStringLiteral("QLabel{background:#f8f8f8;border-radius:%1px;"
                                            "border:0px solid #A8AEC0;}")
                                 .arg(px(3)));
    // The result line takes the stretch of the row beside a picture of fixed size, so only the
    // texts give way when the panel is narrow.
    m_result = new ElidedValue(row);
    m_result->setObjectName(QStringLiteral("result"));
    m_result->setStyleSheet(textStyle(32, 16, 700));
    // Two lines: why a signer is not trusted, with the file it names, is
    // longer than the row.
    m_detail = new ElidedValue(row, 2);
    m_detail->setObjectName(QStringLiteral("resultDetail"));
    m_detail->setStyleSheet(textStyle(36, 12, 0));
    m_detail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(m_result);
    texts->addWidget(m_detail);
    layout->addWidget(m_picture, 0, Qt::AlignVCenter);
    layout->addLayout(texts, 1);
    return row;
}

// Puts a caption at the given column and its value in the next one, and returns the value label so
// that the caller can keep it. The object name makes the value findable from outside.
QLabel *MXVerifyPanel::addPair(QGridLayout *grid, int row, int column, const QString &caption,
                               const char *name)
{
    // The grid must already be part of a widget's layout, or there is no owner here; makeGroup
    // sees to that.
    QWidget *owner = grid->parentWidget();
    auto *label = new QLabel(caption, owner);
    label->setStyleSheet(textStyle(24, 14, 0));
    auto *value = new ElidedValue(owner);
    value->setObjectName(QLatin1String(name));
    value->setStyleSheet(textStyle(24, 14, 0));
    grid->addWidget(label, row, column);
    grid->addWidget(value, row, column + 1);
    return value;
}

QGroupBox *MXVerifyPanel::makeGroup(const QString &title, QGridLayout **grid)
{
    auto *group = new QGroupBox(this);
    group->setStyleSheet(groupStyle());
    auto *layout = new QVBoxLayout(group);
    auto *caption = new QLabel(title, group);
    caption->setStyleSheet(textStyle(20, 12, 600));
    layout->addWidget(caption);
    *grid = new QGridLayout;
    // Adding the grid to the group's layout gives it the parent widget that addPair asks for.
    layout->addLayout(*grid);
    // The same columns in both groups, so that the captions line up.
    setColumns(*grid);
    return group;
}

QWidget *MXVerifyPanel::makeSealGroup()
{
    QGridLayout *grid = nullptr;
    QGroupBox *group = makeGroup(tr("印章信息"), &grid);
    m_vendor = addPair(grid, 0, 0, tr("厂商标识："), "vendor");
    // This value is fixed text and no member keeps its label, so showEntry neither fills nor
    // clears it.
    addPair(grid, 0, 3, tr("印章标识："), "sealKind")->setText(QStringLiteral("ES"));
    m_version = addPair(grid, 1, 0, tr("印章版本："), "version");
    m_number = addPair(grid, 1, 3, tr("印章编号："), "number");
    m_type = addPair(grid, 2, 0, tr("印章类型："), "type");
    m_name = addPair(grid, 2, 3, tr("印章名称："), "sealName");
    m_made = addPair(grid, 3, 0, tr("制章日期："), "madeOn");
    m_maker = addPair(grid, 3, 3, tr("制章用户："), "maker");
    m_from = addPair(grid, 4, 0, tr("起始日期："), "validFrom");
    m_to = addPair(grid, 4, 3, tr("终止日期："), "validTo");
    return group;
}

QWidget *MXVerifyPanel::makeSignatureGroup()
{
    QGridLayout *grid = nullptr;
    QGroupBox *group = makeGroup(tr("签章信息"), &grid);
    // Widens a value that addPair put in column 1 over columns 1 to 4, as these rows hold a single
    // pair. The row has to be read before removeWidget, after which the index no longer belongs to
    // this label.
    auto span = [grid](QLabel *value) {
        const int index = grid->indexOf(value);
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        grid->removeWidget(value);
        grid->addWidget(value, row, 1, 1, 4);
        return value;
    };
    m_docId = span(addPair(grid, 0, 0, tr("文档编号："), "docId"));
    m_signer = span(addPair(grid, 1, 0, tr("签章用户："), "signer"));
    m_signDate = span(addPair(grid, 2, 0, tr("签章日期："), "signDate"));
    m_algorithm = span(addPair(grid, 3, 0, tr("签名算法："), "algorithm"));
    return group;
}

QLayout *MXVerifyPanel::makeButtonRow()
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(MXUtil_scalePixel(5));
    auto *caption = new QLabel(tr("验证插件提供厂商："), this);
    caption->setStyleSheet(textStyle(24, 14, 600));
    m_provider = new ElidedValue(this);
    m_provider->setObjectName(QStringLiteral("provider"));
    m_provider->setStyleSheet(textStyle(24, 14, 600));
    m_link = new QLabel(QStringLiteral("<a href=\"cert\">%1</a>").arg(tr("签章证书")), this);
    m_link->setTextFormat(Qt::RichText);
    m_link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The link target is only a mark: QLabel does not open links by itself unless told to, so a
    // click ends in the signal.
    connect(m_link, &QLabel::linkActivated, this, &MXVerifyPanel::certificateRequested);
    m_ok = new QPushButton(tr("确定"), this);
    m_ok->setObjectName(QStringLiteral("dlgOK"));
    m_ok->setFixedSize(MXUtil_scalePixel(84), MXUtil_scalePixel(30));
    m_ok->setDefault(true);
    row->addWidget(caption);
    row->addWidget(m_provider, 2);
    row->addStretch(1);
    row->addWidget(m_link);
    row->addStretch(1);
    row->addWidget(m_ok);
    return row;
}

// Shortens a text in up to three steps: unchanged if it fits, then with the middle of its longest
// bracketed path left out, then cut at the end. It is static and changes no label, so painting can
// call it at any time.
QString MXVerifyPanel::fittedText(const QString &text, const QFontMetrics &metrics, int width, int lines)
{
    if (width <= 0 || fitsLines(text, metrics, width, lines))
        return text;
    // The path's folders matter least: its middle goes first, so that its
    // file name and what the text says after it stay.
    const QPair<int, int> path = longestBracketedPath(text);
    if (path.first >= 0) {
        const QString whole = text.mid(path.first, path.second);
        int low = 0;
        // Searches by halves for the widest room, in pixels, that the path may take. For a path
        // 400 wide the first try is 200; if the whole text then fits, 201 to 400 is searched next,
        // otherwise 0 to 199.
        int high = metrics.horizontalAdvance(whole);
        QString best;
        while (low <= high) {
            const int room = (low + high) / 2;
            // Each try starts from a fresh copy of the text, because the path's position is valid
            // only in the unshortened one.
            const QString tried = QString(text).replace(
                path.first, path.second, metrics.elidedText(whole, Qt::ElideMiddle, room));
            if (fitsLines(tried, metrics, width, lines)) {
                // Later successes always have more room, so the last one kept is the best.
                best = tried;
                low = room + 1;
            } else {
                high = room - 1;
            }
        }
        // If even the shortest path leaves the text too long, nothing was kept and the end is cut
        // instead.
        if (!best.isEmpty())
            return best;
    }
    // For a single line Qt's own eliding does the work; it cannot do so for wrapped text, hence
    // the search below.
    if (lines <= 1)
        return metrics.elidedText(text, Qt::ElideRight, width);
    // The longest beginning that fits, with "…".
    int low = 0;
    int high = text.size();
    while (low < high) {
        // Rounding up keeps the loop moving: with low 6 and high 7 it tries 7, while rounding down
        // would try 6 forever. For ten characters the first try is 5, and if that fits, 8.
        const int count = (low + high + 1) / 2;
        if (fitsLines(text.left(count) + QChar(0x2026), metrics, width, lines))
            low = count;
        else
            high = count - 1;
    }
    // When not even one character fits, low is still 0 and the mark stands alone.
    return text.left(low) + QChar(0x2026);
}

void MXVerifyPanel::setValue(QLabel *label, const QString &text)
{
    label->setText(text);
    // The cell may show only part of the text, so the tool tip carries all of it.
    label->setToolTip(text);
}

// Fills every label from the entry, or empties them for null. Each label is written on each call,
// so nothing of an earlier entry stays behind.
void MXVerifyPanel::showEntry(const MXVerifyEntry *entry)
{
    const auto format = &MXSignPropertyDlg::shownSignTime;
    if (!entry) {
        m_picture->clear();
        for (QLabel *label : {m_result, m_detail, m_vendor, m_version, m_number, m_type, m_name,
                              m_made, m_maker, m_from, m_to, m_docId, m_signer, m_signDate,
                              m_algorithm, m_provider})
            setValue(label, QString());
        setLinkEnabled(false);
        return;
    }
    const QString pictureFile = mxThemeFile(entry->result.pictureName());
    const QPixmap picture(pictureFile);
    // A missing picture is only logged; the label is then emptied and the texts still tell the
    // result.
    if (picture.isNull())
        MXLOG_WARN(QStringLiteral("[MXVerifyPanel] no picture %1").arg(pictureFile));
    const int side = MXUtil_scalePixel(35);
    m_picture->setPixmap(picture.isNull() ? QPixmap()
                                          : picture.scaled(side, side, Qt::IgnoreAspectRatio,
                                                           Qt::SmoothTransformation));
    setValue(m_result, entry->result.text());
    const QString changed = entry->result.changedText();
    // Under a valid signature whose signer is not trusted, the engine's
    // reason comes first: it says what to mend.
    QStringList notes{entry->result.untrustedReason(), entry->sealMessage};
    // Empty notes are dropped before joining, so a single note stands without a separator.
    notes.removeAll(QString());
    const QString detail = notes.join(QStringLiteral("；"));
    // A text about changes takes the place of the notes. Its lines are joined for the cell, which
    // has room for two only.
    setValue(m_detail, changed.isEmpty() ? detail
                                         : QString(changed).replace(QLatin1Char('\n'), QStringLiteral("、")));
    // This must follow setValue, which has just set the joined text as the tool tip; here the line
    // breaks come back.
    m_detail->setToolTip(changed.isEmpty() ? detail : changed);
    // The reason is added to the result's tool tip only when there is one; setValue above has
    // already reset the tip of an earlier entry.
    if (!entry->result.untrustedReason().isEmpty())
        m_result->setToolTip(entry->result.text() + QLatin1Char('\n') + entry->result.untrustedReason());
    // When the seal was not read these values are empty, and so are their cells; only the seal
    // name has a substitute, chosen in the entry.
    const MXSealValues &seal = entry->seal;
    setValue(m_vendor, seal.vendor);
    setValue(m_version, seal.version);
    setValue(m_number, seal.number);
    setValue(m_type, seal.type);
    setValue(m_name, entry->sealName);
    // Times go through shownSignTime, which adds the zone mark only to those it converted; an
    // empty time stays empty.
    setValue(m_made, format(seal.madeOn));
    setValue(m_maker, seal.maker);
    setValue(m_from, format(seal.validFrom));
    setValue(m_to, format(seal.validTo));
    setValue(m_docId, entry->docId);
    setValue(m_signer, entry->signer);
    setValue(m_signDate, format(entry->signDate));
    setValue(m_algorithm, seal.algorithm);
    setValue(m_provider, entry->provider);
    // Without certificate bytes there is nothing to open, so the link becomes plain text.
    setLinkEnabled(entry->hasCertificate());
}

// A disabled label still draws its link in the link colour; without a
// certificate the caption is plain grey text.
void MXVerifyPanel::setLinkEnabled(bool enabled)
{
    m_link->setEnabled(enabled);
    // The anchor itself is removed as well, and put back when a later entry has a certificate.
    m_link->setText(enabled ? QStringLiteral("<a href=\"cert\">%1</a>").arg(tr("签章证书"))
                            : QStringLiteral("<span style=\"color:#A8AEC0\">%1</span>").arg(tr("签章证书")));
}
