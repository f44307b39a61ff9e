/*
 * Shows one entry of the print job at a time and lets the user page through the list. A navigation
 * click or a settled resize ends in requestPicture(), which posts a numbered request to a worker;
 * the picture comes back through a queued signal to onRendered(). The current index counts from 0,
 * while the bar shows it from 1. The generation number ties the two halves together: only the
 * answer to the newest request reaches the view.
 */
#include "MXPrintPagePreview.h"

#include "MXPrintPageCtrl.h"
#include "MXPrintPageView.h"
#include "MXPrintPreviewWorker.h"
#include "MXPrintSet.h"
#include "MXScale.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Resizes come in bursts while a window is laid out: one picture for all.
const int kResizeSettleMs = 100;

} // namespace

MXPrintPagePreview::MXPrintPagePreview(MXPrintSet *printSet, QWidget *parent)
    : QWidget(parent), m_printSet(printSet)
{
    setObjectName(QStringLiteral("printPagePreview"));
    initCtrl();
    connect(m_ctrl, &MXPrintPageCtrl::signalDoClicked, this, &MXPrintPagePreview::slotDoClicked);
    m_resizeTimer.setSingleShot(true);
    m_resizeTimer.setInterval(kResizeSettleMs);
    connect(&m_resizeTimer, &QTimer::timeout, this, &MXPrintPagePreview::processPrintPreviewData);
}

MXPrintPagePreview::~MXPrintPagePreview()
{
    // The thread ends before the widgets it reports to.
    delete m_worker;
}

QSize MXPrintPagePreview::sizeHint() const
{
    return QSize(MXUtil_scalePixel(274), MXUtil_scalePixel(320));
}

void MXPrintPagePreview::initCtrl()
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_view = new MXPrintPageView(this);
    m_ctrl = new MXPrintPageCtrl(this);
    auto *title = new QLabel(tr("预览"), this);

    auto *column = new QVBoxLayout;
    column->addWidget(title);
    column->addWidget(m_view, 0, Qt::AlignHCenter);
    column->addWidget(m_ctrl, 0, Qt::AlignHCenter);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    outer->setAlignment(Qt::AlignHCenter);
    outer->addStretch();
    outer->addLayout(column);
    outer->addStretch();
}

// Leaves a scaled margin of 8 on each side of the card, and never goes below 1 by 1, however small
// the card is.
QSize MXPrintPagePreview::pictureSize() const
{
    const int frame = 2 * MXUtil_scalePixel(8);
    return QSize(std::max(1, m_view->width() - frame), std::max(1, m_view->height() - frame));
}

void MXPrintPagePreview::processPrintPreviewData()
{
    // A direct call already does what a pending resize would ask for, so the timer is stopped to
    // avoid a second request.
    m_resizeTimer.stop();
    if (!m_printSet || m_printSet->pageList.isEmpty())
        return;
    m_currentIndex = 0;
    m_ctrl->setCurrentIndex(1);
    m_ctrl->setTotalCount(m_printSet->pageList.size());
    requestPicture();
}

void MXPrintPagePreview::slotDoClicked(int move)
{
    if (!m_printSet)
        return;
    const long count = m_printSet->pageList.size();
    switch (move) {
    case MXPrintPageCtrl::First: m_currentIndex = 0; break;
    case MXPrintPageCtrl::Previous: m_currentIndex = std::max(0L, m_currentIndex - 1); break;
    // Clamped at both ends: with 5 entries, index 4 stays 4, and with an empty list min(-1, 1) is
    // raised back to 0.
    case MXPrintPageCtrl::Next: m_currentIndex = std::max(0L, std::min(count - 1, m_currentIndex + 1)); break;
    case MXPrintPageCtrl::Last: m_currentIndex = std::max(0L, count - 1); break;
    default: break;
    }
    m_ctrl->setCurrentIndex(m_currentIndex + 1);
    requestPicture();
}

void MXPrintPagePreview::ToggleViewDirection(int direction)
{
    // Before the first layout the card has only its wished size.
    const QSize now = m_view->isVisible() ? m_view->size() : m_view->sizeHint();
    // Sorting the edges first makes the call repeatable: asking twice for the same direction
    // leaves the size as it is.
    const int shortEdge = std::min(now.width(), now.height());
    const int longEdge = std::max(now.width(), now.height());
    if (direction == 0)
        m_view->setFixedSize(shortEdge, longEdge);
    else
        m_view->setFixedSize(longEdge, shortEdge);
    update();
}

void MXPrintPagePreview::resizeEvent(QResizeEvent *event)
{
    // Starting a running timer sets it back, so the request goes out only after the last resize of
    // a burst.
    m_resizeTimer.start();
    QWidget::resizeEvent(event);
}

void MXPrintPagePreview::requestPicture()
{
    // The worker is made with the first picture and keeps the document it was given then. Callers
    // have already checked m_printSet.
    if (!m_worker) {
        if (!m_printSet->document)
            return;
        m_worker = new MXPrintPreviewWorker(m_printSet->document);
        connect(m_worker, &MXPrintPreviewWorker::rendered, this, &MXPrintPagePreview::onRendered,
                Qt::QueuedConnection);
    }
    MXPrintPreviewRequest request = m_printSet->previewRequest(int(m_currentIndex), pictureSize());
    request.generation = ++m_generation;
    m_worker->post(request);
}

void MXPrintPagePreview::onRendered(quint64 generation, int index, const QImage &picture)
{
    // A late answer is dropped: if Next is clicked twice and the requests are 7 and 8, picture 7
    // no longer matches and is ignored.
    if (generation != m_generation)
        return;
    m_view->setSinglePixmap(QPixmap::fromImage(picture));
    emit previewReady(index);
}
