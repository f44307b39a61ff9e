// The yardstick of the start-up benchmark: the least a Qt program does to
// show a picture, namely one window with one label that shows a PNG file.
// When the label has painted for the first time it prints, as the
// program's start-up report does,
//     mirvex: painted <file> t=<CLOCK_MONOTONIC in ms> page=0,0,<w>,<h>
// on standard error and quits.
#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <time.h>

namespace {

class PictureLabel : public QLabel
{
public:
    explicit PictureLabel(const QString &file)
        : m_file(file)
    {
        setPixmap(QPixmap(file));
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
    if (argc != 2)
        return 1;
    PictureLabel label(QString::fromLocal8Bit(argv[1]));
    label.show();
    return app.exec();
}
