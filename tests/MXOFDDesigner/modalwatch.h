// Answers windows that run their own event loop (file choosers, the rule
// dialog, message boxes): a timer polls for the active modal window of the
// wanted class and hands it to the test once it is up.
#ifndef MODALWATCH_H
#define MODALWATCH_H

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace ModalWatch {

template <class Widget>
inline void whenModal(std::function<void(Widget *)> act)
{
    auto *poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act]() {
        auto *widget = qobject_cast<Widget *>(QApplication::activeModalWidget());
        if (!widget || !widget->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        act(widget);
    });
    poll->start();
}

// A picture value as the chooser stores one: Base64 of PNG bytes.
inline QString pngValue(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(png.toBase64());
}

} // namespace ModalWatch

#endif // MODALWATCH_H
