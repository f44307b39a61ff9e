// The generator's time (it blocks the designer's GUI thread) and peak memory
// for a template of 200 text fields and one picture field filled with a
// 2 MB picture.  Prints the median and worst of five runs and the peak
// resident memory.
#include "../../tests/libovl/ovltest.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

#include <algorithm>
#include <vector>

using namespace OvlTest;

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    QStringList records;
    QList<QPair<QString, QString>> values;
    for (int i = 0; i < 200; ++i) {
        const QRectF r(10 + (i % 4) * 48, 10 + (i / 4) * 5.5, 45, 5);
        records << record("TextBox", i + 1, QStringLiteral("f%1").arg(i), r, "FontName=\"DejaVu Sans\" FontSize=\"9\"");
        values << qMakePair(QStringLiteral("f%1").arg(i), QStringLiteral("值 %1 value").arg(i));
    }
    records << record("ImageBox", 201, "photo", QRectF(10, 230, 190, 60), "TileMode=\"FitField\"");
    // Noise compresses badly: about 2 MB of PNG.
    QImage noise(820, 820, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, QRandomGenerator::global()->generate());
    const QString picture = base64Png(noise);
    values << qMakePair(QStringLiteral("photo"), picture);
    const QString templ = dir.filePath("bench.ofd");
    if (!writeTemplate(templ, records)) {
        out << "cannot write the template\n";
        return 1;
    }
    const QByteArray filling = data(values);
    std::vector<double> times;
    for (int run = 0; run < 5; ++run) {
        const QString target = dir.filePath(QStringLiteral("out%1.ofd").arg(run));
        QElapsedTimer timer;
        timer.start();
        const int rc = generate(templ, filling, target);
        times.push_back(timer.nsecsElapsed() / 1e6);
        if (rc != 0) {
            out << "generation failed with " << rc << "\n";
            return 1;
        }
    }
    std::sort(times.begin(), times.end());
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    out << "picture: " << (picture.size() * 3 / 4) / 1024 << " KiB PNG, 200 text fields\n";
    out << "generate: median " << times[2] << " ms, worst " << times.back() << " ms\n";
    out << "peak memory: " << usage.ru_maxrss / 1024 << " MiB\n";
    return 0;
}
