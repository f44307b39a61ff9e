// ovlgen TEMPLATE DATA OUT: fills a template with the values of a data file
// and writes the result to OUT.  The exit code is the generator's.
#include "ovl.h"

#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    // A generator shows nothing: it runs where there is no display (a
    // server, a batch job) unless told which platform to use.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        QTextStream(stderr) << "usage: ovlgen TEMPLATE DATA OUT\n";
        return OVL_ERROR_ARGUMENT;
    }
    QFile file(args.at(2));
    if (!file.open(QIODevice::ReadOnly)) {
        QTextStream(stderr) << "ovlgen: " << args.at(2) << ": " << file.errorString() << "\n";
        return OVL_ERROR_DATA;
    }
    if (file.size() > OVL_MAX_DATA_BYTES) {
        QTextStream(stderr) << "ovlgen: the data file is over 256 MiB\n";
        return OVL_ERROR_ARGUMENT;
    }
    const QByteArray data = file.readAll();
    const int rc = ovl_generate_ofd(args.at(1).toUtf8().constData(), data.constData(), data.size(),
                                    args.at(3).toUtf8().constData());
    if (rc == OVL_ERROR_VALUE)
        QTextStream(stderr) << "ovlgen: the value of DataRef " << QString::fromUtf8(ovl_failed_data_ref())
                            << " cannot be drawn\n";
    if (rc != OVL_OK)
        QTextStream(stderr) << "ovlgen: failed with code " << rc << "\n";
    return rc;
}
