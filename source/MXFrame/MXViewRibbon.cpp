#include "MXViewRibbon.h"

#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXRibbonBar.h"
#include "MXRibbonControl.h"
#include "MXScale.h"
#include "MXViewCommands.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QIntValidator>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QToolTip>

#include <cmath>

namespace {

const char kZoomValidator[] = "mx_zoom_validator";
const char kGotoValidator[] = "mx_goto_validator";
const char kGoto[] = "ribbon_button_goto";
const char kPageCount[] = "ribbon_button_zongyeshu";

bool near(float a, float b)
{
    return std::fabs(a - b) <= 0.001f;
}

MXRibbonControl *controlOf(MXRibbonBar *bar, const QString &id)
{
    return bar && !id.isEmpty() ? bar->control(id) : nullptr;
}

QComboBox *comboOf(MXRibbonControl *control)
{
    return control ? qobject_cast<QComboBox *>(control->contentWidget()) : nullptr;
}

// The box accepts what the zoom pattern allows, with one validator for
// its whole life.
void guardZoomBox(QComboBox *box)
{
    if (!box->isEditable() || box->findChild<QValidator *>(QLatin1String(kZoomValidator)))
        return;
    auto *validator = new QRegularExpressionValidator(
        QRegularExpression(MXViewCommands::zoomPattern()), box);
    validator->setObjectName(QLatin1String(kZoomValidator));
    box->setValidator(validator);
    // The widest text it shows, "6400.0%", whole.
    box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("6400.0%")) + MXUtil_scalePixel(32));
}

// The page field's range.  A number outside it (or none) cannot stand:
// Enter or leaving the field puts the current page back, and the view
// stays where it is.
class GotoValidator : public QIntValidator
{
public:
    explicit GotoValidator(QObject *parent)
        : QIntValidator(parent)
    {
    }
    // Any number of digits may stand while typing: a page above the count
    // is refused on Enter with the range, instead of losing its last digit
    // (which turned "10" of 9 pages into a jump to page 1).
    State validate(QString &input, int &pos) const override
    {
        if (input.isEmpty())
            return Intermediate;
        if (input.size() > 9)
            return Invalid;
        for (const QChar c : input) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return Invalid;
        }
        return QIntValidator::validate(input, pos) == Acceptable ? Acceptable : Intermediate;
    }
    void fixup(QString &input) const override
    {
        input = QString::number(current);
        refused = true;
    }

    int current = 1;
    // The text that was typed was put back: the next go-to goes nowhere.
    mutable bool refused = false;
};

GotoValidator *gotoValidator(QLineEdit *field)
{
    return field ? static_cast<GotoValidator *>(field->findChild<QIntValidator *>(QLatin1String(kGotoValidator)))
                 : nullptr;
}

} // namespace

MXViewRibbon::MXViewRibbon(MXRibbonBar *bar)
    : m_bar(bar)
{
}

void MXViewRibbon::setBar(MXRibbonBar *bar)
{
    m_bar = bar;
}

MXRibbonBar *MXViewRibbon::bar() const
{
    return m_bar;
}

void MXViewRibbon::push(
    const QString &id, const QString &key, const QVariant &value, const QString &property) const
{
    if (!m_bar || id.isEmpty())
        return;
    m_bar->setControlProperty(id, key, value, property);
}

void MXViewRibbon::voteDocument(bool loaded) const
{
    if (!m_bar)
        return;
    m_bar->setEveryControlProperty(QStringLiteral("enabled_doc"), loaded, QStringLiteral("enabled"));
}

QComboBox *MXViewRibbon::zoomBox(const QString &id) const
{
    return comboOf(controlOf(m_bar, id));
}

QLineEdit *MXViewRibbon::gotoField() const
{
    MXRibbonControl *control = controlOf(m_bar, QLatin1String(kGoto));
    return control ? qobject_cast<QLineEdit *>(control->contentWidget()) : nullptr;
}

void MXViewRibbon::updateZoom(MXDocViewScene *view, MXDocument *doc) const
{
    if (!doc)
        return;
    const float scale = doc->getScale();
    // A box on a tab not built yet gets its text when the tab is built.
    for (const char *id : {"ribbon_button_bili", "page_button_bili"}) {
        if (QComboBox *box = m_bar ? comboOf(m_bar->builtControl(QLatin1String(id))) : nullptr) {
            guardZoomBox(box);
            box->setEditText(MXViewCommands::percentText(scale * 100.0f));
        }
    }
    const QString enabled = QStringLiteral("enabled");
    const QString range = QStringLiteral("enabled_range");
    const bool canShrink = !near(scale, MXViewCommands::kMinPercent / 100.0f);
    const bool canGrow = !near(scale, MXViewCommands::kMaxPercent / 100.0f);
    for (const char *id : {"ribbon_button_bilijian", "page_button_bilijian"})
        push(QLatin1String(id), range, canShrink, enabled);
    for (const char *id : {"ribbon_button_bilijia", "page_button_bilijia"})
        push(QLatin1String(id), range, canGrow, enabled);

    const int mode = view ? view->zoomMode() : 4;
    const QString checkable = QStringLiteral("checkable");
    const QString checked = QStringLiteral("checked");
    // Zoom modes 0 actual size, 1 fit width, 2 fit height, 3 fit page; 4
    // (custom) checks none.
    const char *const modeButtons[2][4] = {
        {"ribbon_button_sjdx", "ribbon_button_shiying", "ribbon_button_yegao", "ribbon_button_shiyingye"},
        {"page_button_sjdx", "page_button_shiying", "page_button_yegao", "page_button_shiyingye"}};
    for (const auto &row : modeButtons) {
        for (int i = 0; i < 4; ++i)
            push(QLatin1String(row[i]), checkable, true);
        for (int i = 0; i < 4; ++i)
            push(QLatin1String(row[i]), checked, mode == i);
    }
    push(QStringLiteral("page_button_bili"), checkable, true);
    push(QStringLiteral("page_button_bili"), checked, mode == 3);
}

int MXViewRibbon::updatePages(MXDocViewScene *view, MXDocument *doc) const
{
    if (!view || !doc)
        return 0;
    int current = view->curPageNo();
    const int count = doc->getPageCount();
    const QString enabled = QStringLiteral("enabled");
    const QString origin = QStringLiteral("enabled_orgin");
    const bool hasBefore = current > 1;
    if (!hasBefore)
        current = 1;
    push(QStringLiteral("ribbon_button_diyiye"), origin, hasBefore, enabled);
    push(QStringLiteral("ribbon_button_shangyiye"), origin, hasBefore, enabled);
    const bool hasAfter = !MXViewCommands::atLastPage(view->readMode(), count, current);
    push(QStringLiteral("ribbon_button_xiayiye"), origin, hasAfter, enabled);
    push(QStringLiteral("ribbon_button_zuihouyiye"), origin, hasAfter, enabled);
    push(QLatin1String(kPageCount), QStringLiteral("text"),
        QCoreApplication::translate("MXViewRibbon", "共%1页").arg(count));
    // Pages are inserted and deleted after opening: the field accepts what
    // the count beside it says.
    updateGotoRange(count);
    push(QLatin1String(kGoto), QStringLiteral("text"), QString::number(current));
    if (GotoValidator *validator = gotoValidator(gotoField()))
        validator->current = current;
    return current;
}

void MXViewRibbon::updateGotoRange(int pageCount) const
{
    QLineEdit *field = gotoField();
    if (!field)
        return;
    GotoValidator *validator = gotoValidator(field);
    if (!validator) {
        validator = new GotoValidator(field);
        validator->current = qMax(1, field->text().toInt());
        validator->setObjectName(QLatin1String(kGotoValidator));
        field->setValidator(validator);
    }
    validator->setRange(1, qMax(1, pageCount));
}

void MXViewRibbon::updateReadMode(MXDocViewScene *view) const
{
    if (!view)
        return;
    // Reading modes 0 to 3; 4 and 5 check none.
    const char *const buttons[] = {"page_button_dylx", "page_button_dy", "page_button_sylx", "page_button_sy"};
    for (const char *id : buttons)
        push(QLatin1String(id), QStringLiteral("checkable"), true);
    const int mode = view->readMode();
    for (int i = 0; i < 4; ++i)
        push(QLatin1String(buttons[i]), QStringLiteral("checked"), mode == i);
}

bool MXViewRibbon::applyTypedZoom(const QString &id, MXDocViewScene *view, MXDocument *doc) const
{
    QComboBox *box = zoomBox(id);
    if (!box)
        return false;
    const QString text = box->currentText();
    if (text.isEmpty())
        return false;
    const float percent = MXViewCommands::percentFromText(text);
    if (doc && view && !near(percent / 100.0f, doc->getScale())) {
        view->changeZoomMode(4);
        doc->setScale(percent / 100.0f);
    }
    box->setEditText(MXViewCommands::percentText(percent));
    return true;
}

int MXViewRibbon::typedPage() const
{
    QLineEdit *field = gotoField();
    GotoValidator *validator = gotoValidator(field);
    // Leaving the field finishes its edit as Enter does.  With nothing
    // typed since it showed the current page, that asks for no page: going
    // to the page's start again would throw away where the wheel or the
    // scroll bar has taken the view since Enter (a click on the page right
    // after a few notches put the view back at the page's top).
    if (validator && !validator->refused && !field->hasFocus() && !field->isModified()
        && field->text() == QString::number(validator->current))
        return 0;
    if (field)
        field->setModified(false);
    if (validator && validator->refused) {
        validator->refused = false;
        // Said where it was typed, as the other page fields say it; the
        // view stays on its page.
        const QString range =
            QCoreApplication::translate("MXInsertPlace", "请输入1至%1之间的页码").arg(validator->top());
        // Under the field and under the count beside or below it, which
        // the user reads with it ("共10页" stays in sight).
        QRect under(field->mapToGlobal(QPoint(0, 0)), field->size());
        MXRibbonControl *count = controlOf(m_bar, QLatin1String(kPageCount));
        if (QWidget *label = count ? count->contentWidget() : nullptr; label && label->isVisible())
            under |= QRect(label->mapToGlobal(QPoint(0, 0)), label->size());
        QToolTip::showText(QPoint(under.left(), under.bottom() + 1), range, field);
        return 0;
    }
    const int page = field ? field->text().toInt() : 0;
    return page < 1 ? 1 : page;
}
