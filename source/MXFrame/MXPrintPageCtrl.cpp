/*
 * Builds a centred row of four buttons around two number labels and reports clicks as move codes.
 * The bar keeps no position of its own: a click changes nothing here, and whoever receives the
 * signal works out the new entry and writes the numbers back through the setters. The buttons must
 * exist before they are connected, which fixes the order of the two calls in the constructor.
 */
#include "MXPrintPageCtrl.h"

#include "MXDialogParts_p.h"
#include "MXScale.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace {

const char kButtonStyle[] =
    "height:14;border:1px solid #A8AEC0;min-height:14;min-width:32;max-height:16;max-width:32;";

} // namespace

MXPrintPageCtrl::MXPrintPageCtrl(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("printPageCtrl"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    initCtrl();
    createConnects();
}

QSize MXPrintPageCtrl::sizeHint() const
{
    return QSize(MXUtil_scalePixel(292), MXUtil_scalePixel(25));
}

void MXPrintPageCtrl::initCtrl()
{
    // The rows must stay in the order of Move, because the loop stores each button under its row
    // number and the layout and the signals look it up by Move value.
    const struct {
        const char *name;
        const char *picture;
    } buttons[] = {
        {"printFirst", "dialog/printset/first_page.png"},
        {"printPrevious", "dialog/printset/pre_page.png"},
        {"printNext", "dialog/printset/next_page.png"},
        {"printLast", "dialog/printset/last_page.png"},
    };
    for (int i = 0; i < 4; ++i) {
        m_buttons[i] = new QPushButton(this);
        m_buttons[i]->setObjectName(QLatin1String(buttons[i].name));
        m_buttons[i]->setIcon(QIcon(mxThemeFile(QLatin1String(buttons[i].picture))));
        m_buttons[i]->setStyleSheet(QLatin1String(kButtonStyle));
    }
    const int font = MXUtil_scalePixel(9);
    const QString numberStyle =
        QStringLiteral("font-size:%1px;border:0px solid #A8AEC0;min-height:14;max-height:14;min-width:20;").arg(font);
    m_current = new QLabel(QStringLiteral("1"), this);
    m_current->setObjectName(QStringLiteral("printCurrent"));
    m_current->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_current->setStyleSheet(numberStyle);
    m_total = new QLabel(QStringLiteral("1"), this);
    m_total->setObjectName(QStringLiteral("printTotal"));
    m_total->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_total->setStyleSheet(numberStyle);
    // Needs no member, since its text never changes; the parent widget deletes it.
    auto *slash = new QLabel(QStringLiteral("/"), this);
    slash->setStyleSheet(
        QStringLiteral("font-size:%1px;border:0px solid #A8AEC0;min-height:14;max-height:14;min-width:4;max-width:4;")
            .arg(font));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(MXUtil_scalePixel(5));
    row->addStretch();
    row->addWidget(m_buttons[First]);
    row->addWidget(m_buttons[Previous]);
    row->addWidget(m_current);
    row->addWidget(slash);
    row->addWidget(m_total);
    row->addWidget(m_buttons[Next]);
    row->addWidget(m_buttons[Last]);
    row->addStretch();
}

void MXPrintPageCtrl::createConnects()
{
    // The lambda copies move, so each button keeps its own code after the loop has ended.
    for (int move = First; move <= Last; ++move)
        connect(m_buttons[move], &QPushButton::clicked, this, [this, move]() { emit signalDoClicked(move); });
}

// Shown as given, so the caller passes a number counted from 1, not a list index.
void MXPrintPageCtrl::setCurrentIndex(long index)
{
    m_current->setText(QString::number(index));
}

void MXPrintPageCtrl::setTotalCount(long count)
{
    m_total->setText(QString::number(count));
}

QString MXPrintPageCtrl::currentText() const
{
    return m_current->text();
}

QString MXPrintPageCtrl::totalText() const
{
    return m_total->text();
}

// The value is used as an array index without a check, so it must be one of the four Move codes.
QPushButton *MXPrintPageCtrl::button(Move move) const
{
    return m_buttons[move];
}
