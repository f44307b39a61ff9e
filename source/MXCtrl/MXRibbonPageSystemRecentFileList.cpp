#include "MXRibbonPageSystemRecentFileList.h"

#include "MXGlobalManager.h"
#include "MXRecentFileBtn.h"
#include "MXRecentFileManager.h"
#include "MXScale.h"

#include <QListWidget>
#include <QVBoxLayout>

namespace {
const int kShown = 5;
const int kRowHeight = 48;
}

MXRibbonPageSystemRecentFileList::MXRibbonPageSystemRecentFileList(const QString &title, QWidget *parent)
    : QLabel(parent)
{
    m_title = new QLabel(title, this);
    m_title->setObjectName("title");
    m_list = new QListWidget(this);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Room for all five documents: without scroll bars a list cut short by
    // a menu of few entries would hide the oldest ones.
    m_list->setMinimumHeight(kShown * MXUtil_scalePixel(kRowHeight) + 2 * m_list->frameWidth());
    updateRecentFileActions();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_title, 0);
    layout->addWidget(m_list, 0);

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
    for (int i = 0; i < count && i < kShown; ++i) {
        auto *button = new MXRecentFileBtn(recent->at(i).pathname, m_list);
        button->setObjectName(QString("MenuRecentWidgetItem%1").arg(i));
        connect(button, &QPushButton::clicked, this, &MXRibbonPageSystemRecentFileList::onListItemClicked);
        auto *item = new QListWidgetItem(m_list);
        item->setSizeHint(QSize(MXUtil_scalePixel(350), MXUtil_scalePixel(kRowHeight)));
        m_list->setItemWidget(item, button);
    }
}

void MXRibbonPageSystemRecentFileList::onListItemClicked()
{
    if (auto *button = qobject_cast<MXRecentFileBtn *>(sender()))
        emit openRecentFile(button->getRecentFile());
}
