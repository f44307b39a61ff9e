#include "MXOpenGlChoice.h"

#include "MXUserFile.h"

#include <QSettings>
#include <QStandardPaths>
#include <QString>

namespace {

const char kVariable[] = "QT_XCB_GL_INTEGRATION";

} // namespace

MXOpenGlChoice::MXOpenGlChoice(const char *organization, const char *application)
{
    if (qEnvironmentVariableIsSet(kVariable))
        return;
    // Read before the application exists: a pipe or device in the file's
    // place would hold up the start before anything is shown.
    MXUserFile::vet(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/%1/%2.conf").arg(QString::fromLatin1(organization), QString::fromLatin1(application)));
    const QSettings settings(QString::fromLatin1(organization), QString::fromLatin1(application));
    if (settings.value(QStringLiteral("Display/OpenGL"), false).toBool())
        return;
    m_turnedOff = qputenv(kVariable, QByteArrayLiteral("none"));
}

void MXOpenGlChoice::restoreEnvironment()
{
    if (m_turnedOff)
        qunsetenv(kVariable);
}
