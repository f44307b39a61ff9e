// Gallery page "editor": the floating text-box editor over a white page,
// with a note-box callout leading to it, a zoom to apply to point sizes,
// and a button that logs what the page view would read back.

#include "GalleryPage.h"

#include "MXNoteBoxCtrl.h"
#include "MXScale.h"
#include "MXTextEditCtrl.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A white sheet standing for a page; it paints the callout over itself as
// the page view does.
class Sheet : public QWidget
{
public:
    explicit Sheet(QWidget *parent)
        : QWidget(parent)
    {
        setMinimumSize(MXUtil_scalePixel(560), MXUtil_scalePixel(360));
        editor = new MXTextEditCtrl(this);
        callout = new MXNoteBoxCtrl(editor);
        place(1.0f);
    }
    ~Sheet() override { delete callout; }

    void place(float zoom)
    {
        // The spot the note is about, and the box beside and below it.
        const QPoint anchor(MXUtil_scalePixel(40), MXUtil_scalePixel(40));
        const QPoint box(MXUtil_scalePixel(200), MXUtil_scalePixel(150));
        const QPoint edge(box.x(), box.y() + int(float(MXUtil_scalePixel(25)) * zoom));
        const QPoint elbow((edge.x() + anchor.x()) / 2, edge.y());
        callout->setScale(zoom);
        callout->setNoteBoxLinePos(anchor, elbow, edge, anchor + QPoint(2, 12), anchor + QPoint(11, 5));
        editor->setScale(zoom);
        editor->setPosition(box.x(), box.y(), true);
        editor->show();
        editor->clearText();
        update();
    }

    MXTextEditCtrl *editor = nullptr;
    MXNoteBoxCtrl *callout = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setPen(QColor(120, 120, 120));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        callout->paintEvent(painter);
    }
};

QString describe(MXTextEditCtrl *editor)
{
    return QStringLiteral("lines [%1] font %2 size %3 bold %4 italic %5 colour %6")
        .arg(QStringList(editor->getTextContet()).join(QStringLiteral(" | ")))
        .arg(editor->getTextFont())
        .arg(editor->getTextFontSize())
        .arg(editor->getTextBold())
        .arg(editor->getTextItalic())
        .arg(editor->getTextColor().name());
}

QWidget *makeEditorPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    auto *controls = new QHBoxLayout;
    auto *zoom = new QComboBox(page);
    zoom->addItems({QStringLiteral("1.0"), QStringLiteral("1.5"), QStringLiteral("2.0")});
    auto *read = new QPushButton(QStringLiteral("Read back"), page);
    controls->addWidget(zoom);
    controls->addWidget(read);
    controls->addStretch();
    auto *sheet = new Sheet(page);
    column->addLayout(controls);
    column->addWidget(sheet, 1);

    QObject::connect(zoom, &QComboBox::currentTextChanged, sheet, [sheet](const QString &text) {
        sheet->place(text.toFloat());
        gallery::log(QStringLiteral("zoom %1: editor %2 x %3").arg(text).arg(sheet->editor->width()).arg(sheet->editor->height()));
    });
    QObject::connect(read, &QPushButton::clicked, sheet, [sheet]() { gallery::log(describe(sheet->editor)); });
    return page;
}

gallery::Registrar reg("editor", "Text-box editor", &makeEditorPage);

} // namespace
