#include "MXOpenGlChoice.h"

#include <QSettings>
#include <QString>

namespace {

const char kVariable[] = "QT_XCB_GL_INTEGRATION";

} // namespace

MXOpenGlChoice::MXOpenGlChoice(const char *organization, const char *application)
{
    if (qEnvironmentVariableIsSet(kVariable))
        return;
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
