// ovlgen TEMPLATE DATA OUT: fills a template with the values of a data file
// and writes the result to OUT.  The exit code is the generator's.
#include "MXFileDialog.h"
#include "ovl.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

#include <errno.h>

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
    // The data file is read only when it is a regular file, and only to
    // the bound: a FIFO would hold the open for good, a device never ends.
    const QString dataPath = args.at(2);
    if (QFileInfo(dataPath).isFile() && QFileInfo(dataPath).size() > OVL_MAX_DATA_BYTES) {
        QTextStream(stderr) << "ovlgen: the data file is over 256 MiB\n";
        return OVL_ERROR_ARGUMENT;
    }
    QByteArray data;
    const MXFileHead read = MXUtil_readFileHead(dataPath, OVL_MAX_DATA_BYTES + 1, &data);
    if (read != MXFileHead::Read) {
        const QString why = read == MXFileHead::NotRegular ? MXUtil_notRegularText(dataPath)
                                                           : dataPath + QStringLiteral(": ") + qt_error_string(errno);
        QTextStream(stderr) << "ovlgen: " << why << "\n";
        return OVL_ERROR_DATA;
    }
    if (data.size() > OVL_MAX_DATA_BYTES) {
        QTextStream(stderr) << "ovlgen: the data file is over 256 MiB\n";
        return OVL_ERROR_ARGUMENT;
    }
    const int rc = ovl_generate_ofd(args.at(1).toUtf8().constData(), data.constData(), data.size(),
                                    args.at(3).toUtf8().constData());
    if (rc == OVL_ERROR_VALUE)
        QTextStream(stderr) << "ovlgen: the value of DataRef " << QString::fromUtf8(ovl_failed_data_ref())
                            << " cannot be drawn\n";
    if (rc != OVL_OK)
        QTextStream(stderr) << "ovlgen: failed with code " << rc << "\n";
    return rc;
}
