#ifndef MXOPENQUEUE_H
#define MXOPENQUEUE_H

#include <QObject>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <functional>

// The paths handed to the program (command line, later starts), opened one
// after the other.  Opening may show a modal box, whose event loop lets
// more hand-overs in: those wait in the queue instead of opening a box
// inside the box.  A round opens every waiting path and then shows its
// failures, each text once, with the number of paths it stands for when
// more than one; paths that come meanwhile make the next round.  At most
// maxPending paths wait; the rest are logged and refused.
//
// A hold (setHold) keeps paths waiting while it answers true: a modal
// dialog that the user has open must not see the tab under it change.
// Whoever knows that the hold has ended calls resume().
class MXOpenQueue : public QObject
{
    Q_OBJECT
public:
    // Opens one path and gives the error texts it would have shown.
    using Opener = std::function<QStringList(const QString &path)>;
    // Shows one error text (modally, as a rule).
    using Reporter = std::function<void(const QString &text)>;
    // True while waiting paths must not open.
    using Hold = std::function<bool()>;

    static constexpr int kDefaultMaxPending = 1000;

    MXOpenQueue(Opener open, Reporter report, int maxPending = kDefaultMaxPending,
        QObject *parent = nullptr);

    // Queues a path and, unless a round runs already, opens it and what
    // comes meanwhile.  False when the queue is full and the path is
    // refused.
    bool enqueue(const QString &path);
    void setHold(Hold hold);
    // Opens what waits, unless a round runs or the hold still holds.
    void resume();
    int pending() const;
    // Paths refused since the start.
    int refused() const;

    // The text shown for `count` failures of one kind: the kind, the
    // files (the first ten), then the count when more than one.
    static QString summary(const QString &text, int count, const QStringList &files = {});

private:
    void run();
    bool isHeld() const;

    Opener m_open;
    Reporter m_report;
    Hold m_hold;
    int m_maxPending;
    QQueue<QString> m_queue;
    int m_refused = 0;
    bool m_running = false;
};

#endif // MXOPENQUEUE_H
