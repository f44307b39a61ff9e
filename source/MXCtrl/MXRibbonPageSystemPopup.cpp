/*
 * Shows and hides the page through one single-shot timer that four handlers share. Leaving either
 * the entry or the page starts it, and entering either stops it, so crossing from one to the other
 * within 200 ms keeps the page open.
 */
#include "MXRibbonPageSystemPopup.h"

#include <QCursor>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const int kHideDelayMs = 200;
}

MXRibbonPageSystemPopup::MXRibbonPageSystemPopup(const QString &title, QWidget *parent)
    : QLabel(parent)
{
    m_title = new QLabel(title, this);
    m_title->setObjectName("title");
    m_layout = new QVBoxLayout(this);
    m_layout->addWidget(m_title);
    m_layout->addStretch();
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(kHideDelayMs);
    connect(&m_hideTimer, &QTimer::timeout, this, &MXRibbonPageSystemPopup::delayTimeout);
    hide();
}

QPushButton *MXRibbonPageSystemPopup::addAction(const QIcon &icon, QString text)
{
    auto *button = new QPushButton(icon, text, this);
    m_buttons.append(button);
    // The title holds layout index 0 and the stretch comes last. The list already counts the new
    // button, so the first goes to index 1, the second to 2.
    m_layout->insertWidget(m_buttons.size(), button);
    // Slots run in connection order: the page closes before actionTrigger goes out.
    connect(button, &QPushButton::clicked, this, &QWidget::close);
    connect(button, &QPushButton::clicked, this, &MXRibbonPageSystemPopup::actionTrigger);
    return button;
}

QString MXRibbonPageSystemPopup::title() const
{
    return m_title->text();
}

void MXRibbonPageSystemPopup::enterAction()
{
    m_hideTimer.stop();
    show();
    // Other parts of the menu (the recent-file page) may have been made
    // after this page and would cover it.
    raise();
}

void MXRibbonPageSystemPopup::leaveAction()
{
    // Starting a running timer begins the full delay again.
    m_hideTimer.start();
}

void MXRibbonPageSystemPopup::enterEvent(QEvent *event)
{
    // The mouse came over from the entry: keep the page.
    m_hideTimer.stop();
    QLabel::enterEvent(event);
}

void MXRibbonPageSystemPopup::leaveEvent(QEvent *event)
{
    m_hideTimer.start();
    QLabel::leaveEvent(event);
}

void MXRibbonPageSystemPopup::delayTimeout()
{
    if (!rect().contains(mapFromGlobal(QCursor::pos())))
        hide();
}
