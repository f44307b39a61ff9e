// The yardstick of the start-up benchmark: the least a Qt program does to
// show a picture, namely one window with one label that shows a PNG file.
// When the label has painted for the first time it prints, as the
// program's start-up report does,
//     mirvex: painted <file> t=<CLOCK_MONOTONIC in ms> page=0,0,<w>,<h>
// on standard error and quits.
//
// With a second argument, a line of text (UTF-8) is shown under the
// picture: the least a window that says anything costs, since its first
// text fills Qt's font database.  The same source is also built linked
// with the suite's libraries, which are then loaded at start as the
// program loads them, though nothing of them is used.
#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <time.h>

namespace {

// A label that reports its first paint, named after the picture file.
class ReportingLabel : public QLabel
{
public:
    explicit ReportingLabel(const QString &file)
        : m_file(file)
    {
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QLabel::paintEvent(event);
        if (m_reported)
            return;
        m_reported = true;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::fprintf(stderr, "mirvex: painted %s t=%lld page=0,0,%d,%d\n", qPrintable(m_file),
            static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000, width(), height());
        std::fflush(stderr);
        QTimer::singleShot(0, qApp, &QApplication::quit);
    }

private:
    QString m_file;
    bool m_reported = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2 && argc != 3)
        return 1;
    const QString file = QString::fromLocal8Bit(argv[1]);
    if (argc == 2) {
        ReportingLabel label(file);
        label.setPixmap(QPixmap(file));
        label.show();
        return app.exec();
    }
    // The text is painted after the picture: its label reports.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *picture = new QLabel;
    picture->setPixmap(QPixmap(file));
    layout->addWidget(picture);
    auto *text = new ReportingLabel(file);
    text->setText(QString::fromUtf8(argv[2]));
    layout->addWidget(text);
    window.show();
    return app.exec();
}
