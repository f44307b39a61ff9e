/*
 * Builds a small form with a favourites list, an editable page range and an OK button, and turns
 * an accepted form into one call of FavoritesManager::add(). The constructor frames the dialog and
 * installs the form. Each edit of the range runs rangeAcceptable(), which enables or disables OK,
 * and the click slot checks the range again before it stores anything. The document window is held
 * in a QPointer, so page count, path and document are read from it only while it lives.
 */
#include "FavoritesAddDialog.h"

#include "FavoritesManager.h"
#include "MXDialogParts_p.h"
#include "MXDocRowWidget.h"
#include "MXDocument.h"
#include "MXFixedChildFrame.h"
#include "MXFrame.h"
#include "MXFrameLog_p.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Both the range combo's entry and the test in rangeAcceptable() take the text from here, so the
// comparison still holds under a translation.
QString allPages()
{
    return QCoreApplication::translate("FavoritesAddDialog", "全部页");
}

QLabel *rowLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setMinimumHeight(MXUtil_scalePixel(24));
    label->setMaximumHeight(MXUtil_scalePixel(100));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QComboBox *rowCombo(const QString &item, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setFixedSize(MXUtil_scalePixel(180), MXUtil_scalePixel(22));
    combo->addItem(item);
    combo->setItemDelegate(new QStyledItemDelegate(combo));
    return combo;
}

} // namespace

FavoritesAddDialog::FavoritesAddDialog(MXFrame *frame, MXFixedChildFrame *window)
    : MXDialog(frame)
    , m_window(window)
{
    setObjectName(QStringLiteral("FavoritesAddDialog"));
    mxFrameDialog(this, 350, 252, QCoreApplication::translate("FavoritesAddDialog", "添加至收藏夹"));
    setCentralWidget(buildForm());
}

QWidget *FavoritesAddDialog::buildForm()
{
    auto *form = new QWidget(this);
    form->setObjectName(QStringLiteral("widget"));
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, MXUtil_scalePixel(30), MXUtil_scalePixel(15));

    auto *typeRow = new QHBoxLayout;
    typeRow->addWidget(rowLabel(QCoreApplication::translate("FavoritesAddDialog", "收藏夹："), form));
    m_typeCombo = rowCombo(QCoreApplication::translate("FavoritesAddDialog", "本地收藏夹"), form);
    m_typeCombo->setObjectName(QStringLiteral("typeCombo"));
    typeRow->addWidget(m_typeCombo);
    layout->addLayout(typeRow);

    auto *rangeRow = new QHBoxLayout;
    rangeRow->addWidget(rowLabel(QCoreApplication::translate("FavoritesAddDialog", "收藏范围："), form));
    m_rangeCombo = rowCombo(allPages(), form);
    m_rangeCombo->setObjectName(QStringLiteral("rangeCombo"));
    // lineEdit() is null until the combo is editable, so this must come before the validator is
    // set.
    m_rangeCombo->setEditable(true);
    const int pages = m_window ? m_window->getPageCount() : 0;
    // Without a window the count is 0; qMax keeps the validator's range at 1 to 1 instead of a
    // reversed 1 to 0, and rangeAcceptable() still refuses every number then.
    m_validator = new QIntValidator(1, qMax(1, pages), m_rangeCombo);
    m_rangeCombo->lineEdit()->setValidator(m_validator);
    // Keeps "全部页" itself, which the validator would refuse.
    m_rangeCombo->setEditText(allPages());
    rangeRow->addWidget(m_rangeCombo);
    layout->addLayout(rangeRow);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_ok = new QPushButton(QCoreApplication::translate("FavoritesAddDialog", "确认"), form);
    m_ok->setObjectName(QStringLiteral("dlgOK"));
    m_ok->setFixedSize(MXUtil_scalePixel(94), MXUtil_scalePixel(34));
    buttonRow->addWidget(m_ok);
    layout->addLayout(buttonRow);

    connect(m_ok, &QPushButton::clicked, this, &FavoritesAddDialog::on_dlgOK_clicked);
    // The lambda uses m_ok, so the button has to exist first. The range text was set before this
    // connection, hence the explicit call that follows.
    connect(m_rangeCombo, &QComboBox::editTextChanged, this,
        [this]() { m_ok->setEnabled(rangeAcceptable()); });
    m_ok->setEnabled(rangeAcceptable());
    return form;
}

bool FavoritesAddDialog::rangeAcceptable() const
{
    QString text = m_rangeCombo->currentText();
    if (text == allPages())
        return true;
    // Asked anew at each call, as the validator's upper bound was fixed when the form was built.
    // With 12 pages "12" passes, while "0", "13" and "abc" fail.
    const int pages = m_window ? m_window->getPageCount() : 0;
    bool number = false;
    const int page = text.toInt(&number);
    return number && page >= 1 && page <= pages;
}

void FavoritesAddDialog::on_dlgOK_clicked()
{
    // The window may have closed or changed its page count since the last edit updated the button.
    if (!rangeAcceptable())
        return;
    if (m_window) {
        const QString path = m_window->getFilePath();
        MXDocument *doc = m_window->getDoc();
        // A web document's kind is its server file name's suffix.
        const QString name = doc && doc->isUrl() ? doc->cloudFileName() : path;
        // The type is the lower-case text after the last dot: "Report.PDF" gives "pdf".
        FavoritesManager::instance()->add(
            path, QFileInfo(name).suffix().toLower(), m_rangeCombo->currentText());
        MXFRAME_INFO("FavoritesAddDialog::on_dlgOK_clicked",
            QStringLiteral("favourite added: %1").arg(MXDocRowWidget::shownPath(path)));
    }
    // Also reached when add() ignored a path it already has, or when the window is gone and
    // nothing was added.
    accept();
}
