/*
 * Builds a form whose controls write into one style object, `m_style`, which the document's
 * annotation manager gets by address. The constructor hands that address over and the destructor
 * withdraws it, so the document must outlive the panel. Scripts set the tool, kind and width
 * through the same widgets a user would, so the same connections update the style and the view.
 * Steps that are not for the editor or the style go on to `Gestures::mouseStep`.
 */
#include "annotpanel.h"

#include "gestures.h"

#include "MXDocAnnotManager.h"
#include "MXDocViewAnnot.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXTextEditCtrl.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextEdit>

namespace {

// The position in this table is cast to `enAnnotType` when a kind is chosen, so the order must
// follow the enum; the leading number is that position, which scripts use as KIND.
const char *const kKindNames[] = {"0 pen",    "1 rectangle", "2 print mask", "3 display mask", "4 ellipse",
                                  "5 line",   "6 arrow",     "7 text box",   "8 note box",     "9 polygon",
                                  "10 polyline", "11 handwriting", "12 cloud", "13 link area"};

QString pointsText(const QVector<QPoint> &points)
{
    QStringList parts;
    for (const QPoint &p : points)
        parts << QStringLiteral("(%1,%2)").arg(p.x()).arg(p.y());
    return parts.join(QLatin1Char(' '));
}

} // namespace

AnnotPanel::AnnotPanel(MXDocViewScene *view, MXDocument *doc, std::function<void(const QString &)> say,
                       QWidget *parent)
    : QWidget(parent), m_view(view), m_doc(doc), m_say(std::move(say))
{
    setFixedWidth(220);
    auto *form = new QFormLayout(this);
    m_tool = new QComboBox(this);
    // The item data is the view's tool number, not the row: row 2, "draw", is tool 5. `play`
    // selects rows 1 and 2 by index, so reordering these items would break scripts.
    m_tool->addItem(QStringLiteral("hand"), 0);
    m_tool->addItem(QStringLiteral("select"), 1);
    m_tool->addItem(QStringLiteral("draw"), 5);
    m_tool->setCurrentIndex(2);
    form->addRow(QStringLiteral("Tool"), m_tool);
    m_kind = new QComboBox(this);
    for (const char *name : kKindNames)
        m_kind->addItem(QString::fromLatin1(name));
    m_kind->setCurrentIndex(ANNOT_RECT);
    form->addRow(QStringLiteral("Kind"), m_kind);
    m_colour = new QPushButton(this);
    form->addRow(QStringLiteral("Stroke"), m_colour);
    m_width = new QSpinBox(this);
    m_width->setRange(1, 40);
    m_width->setValue(m_style.lineWidth);
    form->addRow(QStringLiteral("Width"), m_width);
    m_creator = new QLineEdit(QStringLiteral("mxpageview"), this);
    form->addRow(QStringLiteral("Creator"), m_creator);
    auto *save = new QPushButton(QStringLiteral("Save as…"), this);
    form->addRow(save);

    // The widgets were filled before their signals are connected, so their starting values have to
    // be copied into the style by hand.
    m_style.type = ANNOT_RECT;
    m_style.creator = m_creator->text();
    m_colour->setStyleSheet(QStringLiteral("background-color:%1").arg(m_style.strokeColor.name()));

    connect(m_tool, qOverload<int>(&QComboBox::currentIndexChanged), this, &AnnotPanel::applyTool);
    connect(m_kind, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int kind) {
        // The kind is stored before the tool is set again, so the view picks the tool with the new
        // kind already in the style.
        m_style.type = enAnnotType(kind);
        applyTool();
    });
    connect(m_colour, &QPushButton::clicked, this, &AnnotPanel::chooseColour);
    connect(m_width, qOverload<int>(&QSpinBox::valueChanged), this, [this](int w) { m_style.lineWidth = w; });
    connect(m_creator, &QLineEdit::textChanged, this, [this](const QString &t) { m_style.creator = t; });
    connect(save, &QPushButton::clicked, this, &AnnotPanel::saveAs);

    connect(m_view, &MXDocViewScene::annotFinished, this, [this]() { m_say(QStringLiteral("annotFinished")); });
    connect(m_view, &MXDocViewScene::addLinkAnnot, this, [this](QVector<QPoint> points, int page) {
        m_say(QStringLiteral("addLinkAnnot page %1: %2").arg(page).arg(pointsText(points)));
    });
    if (MXDocAnnotManager *annots = m_doc->getAnnotManager()) {
        annots->setAnnotationArg(&m_style);
        connect(annots, &MXDocAnnotManager::addAnnotSuccess, this,
                [this]() { m_say(QStringLiteral("addAnnotSuccess")); });
        connect(annots, &MXDocAnnotManager::deleteAnnotSuccess, this,
                [this]() { m_say(QStringLiteral("deleteAnnotSuccess")); });
    } else {
        m_say(QStringLiteral("this document has no annotation manager"));
    }
    // Needed once here, because selecting "draw" above happened before the connection to this
    // slot.
    applyTool();
}

AnnotPanel::~AnnotPanel()
{
    // `m_style` is destroyed right after this body, so the manager must not keep its address.
    if (MXDocAnnotManager *annots = m_doc->getAnnotManager())
        annots->setAnnotationArg(nullptr);
}

void AnnotPanel::applyTool()
{
    m_view->setTool(m_tool->currentData().toInt());
}

void AnnotPanel::chooseColour()
{
    const QColor colour = QColorDialog::getColor(m_style.strokeColor, this, QString(), QColorDialog::ShowAlphaChannel);
    // A cancelled dialog returns an invalid colour, and the old one stays.
    if (!colour.isValid())
        return;
    m_style.strokeColor = colour;
    // `name()` leaves out the alpha, so the button shows the opaque colour while the style keeps
    // the transparency.
    m_colour->setStyleSheet(QStringLiteral("background-color:%1").arg(colour.name()));
}

void AnnotPanel::saveAs()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save as"), m_doc->fileName());
    if (path.isEmpty())
        return;
    // Must come before `saveAs`, so the view ends its current annotation action before the
    // document is written.
    m_view->finishenAnnotAction();
    const bool saved = m_doc->saveAs(path);
    m_say(saved ? QStringLiteral("saved %1").arg(path) : QStringLiteral("cannot save %1").arg(path));
}

void AnnotPanel::play(const QString &script)
{
    // For "1: p 10,10; r 50,60 / s: p 20,20" the first gesture selects "draw" and kind 1 and runs
    // two steps, and the second switches to "select" and runs one.
    for (const QString &gesture : script.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString head = gesture.section(QLatin1Char(':'), 0, 0).trimmed();
        if (head == QLatin1String("s")) {
            m_tool->setCurrentIndex(1);
        } else {
            m_tool->setCurrentIndex(2);
            // A head that is not a number converts to 0, the pen.
            m_kind->setCurrentIndex(head.toInt());
        }
        // Everything after the first colon belongs to the steps, so typed text may contain colons,
        // but not ";" or "/", which are split on.
        for (const QString &s : gesture.section(QLatin1Char(':'), 1).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            step(s.trimmed());
    }
}

void AnnotPanel::step(const QString &text)
{
    if (text.isEmpty())
        return;
    const QChar what = text.at(0);
    const QString rest = text.mid(1).trimmed();
    // Looked up anew for each step, since an earlier step may have opened or closed the editor.
    // Without one, "t", "b" and "i" fall through to `mouseStep`, which rejects them.
    MXTextEditCtrl *editor = m_view->annotTool() ? m_view->annotTool()->textEditor() : nullptr;
    if (what == QLatin1Char('t') && editor) {
        // Turns the two characters backslash and n into a real line break.
        editor->textArea()->insertPlainText(QString(rest).replace(QLatin1String("\\n"), QLatin1String("\n")));
        return;
    }
    if (what == QLatin1Char('b') && editor) {
        editor->boldButton()->click();
        return;
    }
    if (what == QLatin1Char('i') && editor) {
        editor->italicButton()->click();
        return;
    }
    if (what == QLatin1Char('c')) {
        m_style.strokeColor = QColor(rest);
        m_colour->setStyleSheet(QStringLiteral("background-color:%1").arg(m_style.strokeColor.name()));
        return;
    }
    if (what == QLatin1Char('w')) {
        // The spin box's signal updates the style, and its range applies: "w 99" gives 40.
        m_width->setValue(rest.toInt());
        return;
    }
    Gestures::mouseStep(m_view, text);
}
