#include "MXRibbonPageSystemRecentFileList.h"

#include "MXGlobalManager.h"
#include "MXRecentFileBtn.h"
#include "MXRecentFileManager.h"
#include "MXScale.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
// A menu is no history browser (the start page lists every document): the
// five newest, each shown whole.
const int kMaxShown = 5;
const int kMinRows = kMaxShown;
const int kRowHeight = 48;
}

MXRibbonPageSystemRecentFileList::MXRibbonPageSystemRecentFileList(const QString &title, QWidget *parent)
    : QLabel(parent)
{
    m_title = new QLabel(title, this);
    m_title->setObjectName("title");
    m_list = new QListWidget(this);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->verticalScrollBar()->setSingleStep(MXUtil_scalePixel(kRowHeight) / 2);
    // The list, not the row buttons, takes the keyboard: a click on a row
    // focuses the list, whose current row the keys move and scroll to.
    m_list->setFocusPolicy(Qt::StrongFocus);
    m_list->installEventFilter(this);
    // The five rows set the menu's least height, whatever the entry column
    // beside the pane needs.
    m_list->setMinimumHeight(kMinRows * MXUtil_scalePixel(kRowHeight) + 2 * m_list->frameWidth());
    updateRecentFileActions();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_title, 0);
    layout->addWidget(m_list, 1);

    MXRecentFileManager *recent = MXGlobalManager::instance()->recentFileManager();
    connect(recent, &MXRecentFileManager::recentFileAdd, this, &MXRibbonPageSystemRecentFileList::scheduleUpdate);
    connect(recent, &MXRecentFileManager::recentFileDelete, this, &MXRibbonPageSystemRecentFileList::scheduleUpdate);
    connect(recent, &MXRecentFileManager::recentFileUpdate, this, &MXRibbonPageSystemRecentFileList::scheduleUpdate);
}

// The list announces a removal before it makes it, and changes often come in
// runs (a session's documents re-added one by one): the page is rebuilt once,
// after the list has settled.
void MXRibbonPageSystemRecentFileList::scheduleUpdate()
{
    if (m_updatePending)
        return;
    m_updatePending = true;
    QMetaObject::invokeMethod(this, &MXRibbonPageSystemRecentFileList::updateRecentFileActions,
        Qt::QueuedConnection);
}

void MXRibbonPageSystemRecentFileList::updateRecentFileActions()
{
    m_updatePending = false;
    m_list->clear();
    MXRecentFileManager *recent = MXGlobalManager::instance()->recentFileManager();
    const int count = recent->count();
    for (int i = 0; i < count && i < kMaxShown; ++i) {
        auto *button = new MXRecentFileBtn(recent->at(i).pathname, m_list);
        button->setObjectName(QString("MenuRecentWidgetItem%1").arg(i));
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, &MXRibbonPageSystemRecentFileList::onListItemClicked);
        auto *item = new QListWidgetItem(m_list);
        item->setSizeHint(QSize(MXUtil_scalePixel(350), MXUtil_scalePixel(kRowHeight)));
        m_list->setItemWidget(item, button);
    }
}

QSize MXRibbonPageSystemRecentFileList::minimumSizeHint() const
{
    return layout() ? layout()->totalMinimumSize() : QLabel::minimumSizeHint();
}

bool MXRibbonPageSystemRecentFileList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_list || event->type() != QEvent::KeyPress)
        return QLabel::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    QListWidgetItem *item = m_list->currentItem();
    if (auto *button = item ? qobject_cast<MXRecentFileBtn *>(m_list->itemWidget(item)) : nullptr)
        emit openRecentFile(button->getRecentFile());
    return true;
}

void MXRibbonPageSystemRecentFileList::onListItemClicked()
{
    if (auto *button = qobject_cast<MXRecentFileBtn *>(sender()))
        emit openRecentFile(button->getRecentFile());
}
