// Fixtures of the seal dialog and signing service tests: stub components
// with seals and pictures under "OESV2_HOME", a manager that sees only them,
// and the boxes of the seal code collected and answered instead of shown.
#ifndef SIGNTEST_H
#define SIGNTEST_H

#include "oesloadertest.h"

#include "MXGlobalManager.h"
#include "MXSealChoice.h"
#include "MXSignatureDlg.h"

#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QProcess>

#include <memory>

namespace SignTest {

using namespace OesLoaderTest;

// A PNG of the given pixels, a red ring on white; dotsPerInch goes into
// the file's metadata.
inline QByteArray stampPng(QSize pixels, int dotsPerInch = 96)
{
    QImage image(pixels, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::red, 3));
    painter.drawEllipse(QRect(QPoint(2, 2), pixels - QSize(5, 5)));
    painter.end();
    const int perMetre = int(dotsPerInch / 0.0254 + 0.5);
    image.setDotsPerMeterX(perMetre);
    image.setDotsPerMeterY(perMetre);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Stub components in a temporary "OESV2_HOME"; the walk root and the
// program folder are empty folders of their own, so a manager made with
// programFolder() sees these stubs only.
class Components
{
public:
    Components()
        : m_env("OESV2_HOME")
        , m_root(m_dir.path() + "/root")
    {
        QDir().mkpath(m_dir.path() + "/home");
        QDir().mkpath(m_dir.path() + "/prog");
        m_env.set(QFile::encodeName(m_dir.path() + "/home"));
    }
    QString folder(const QString &name) const { return m_dir.path() + "/home/" + name; }
    // A stub named `name` in its own folder with a 40 mm picture unless conf
    // names another; conf lines are added to "stub.conf".
    bool add(const QString &name, const QByteArray &conf = QByteArray(), Stub stub = Stub::Full,
             const QByteArray &picture = stampPng(QSize(480, 480)))
    {
        return installStub(folder(name), "picture=pic.png\n" + conf, stub)
            && MirvexTest::writeFile(folder(name) + "/pic.png", picture);
    }
    // The lines "login LENGTH HEX" and "logout" that the stub wrote.
    QStringList calls(const QString &name) const
    {
        const QByteArray text = MirvexTest::readFile(folder(name) + "/calls.log");
        return QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts);
    }
    std::shared_ptr<OESPluginManager> manager() const
    {
        return std::make_shared<OESPluginManager>(toStd(m_dir.path() + "/prog"));
    }

private:
    QTemporaryDir m_dir;
    EnvGuard m_env;
    WalkRootGuard m_root;
};

// Collects the information boxes and answers the questions of the seal code.
class Boxes
{
public:
    explicit Boxes(bool answer = true)
        : answer(answer)
    {
        OESPluginManager::setQuestionBox([this](QWidget *, const QString &, const QString &text) {
            questions << text;
            return this->answer;
        });
    }
    ~Boxes() { OESPluginManager::setQuestionBox(OESPluginManager::QuestionBox()); }

    MessageCollector messages;
    QStringList questions;
    bool answer;
};

inline QStringList comboTexts(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// "login 7 e5af86e7a08131" for the text's UTF-8 bytes.
inline QString loginLine(const QString &password)
{
    const QByteArray bytes = password.toUtf8();
    return QStringLiteral("login %1 %2").arg(bytes.size()).arg(QString::fromLatin1(bytes.toHex()));
}

// A seal store that oes-tool makes with one seal, named by
// MIRVEX_SEAL_STORE, and a folder trusting its maker's root, named by
// MIRVEX_SEAL_TRUST, for the life of the object.  `error` says why make()
// failed.
class SealStore
{
public:
    SealStore()
        : m_store("MIRVEX_SEAL_STORE")
        , m_trust("MIRVEX_SEAL_TRUST")
    {
    }
    bool make(const QString &folder, const QString &sealName, const QString &pin)
    {
        const QString store = folder + QStringLiteral("/store");
        m_store.set(QFile::encodeName(store));
        QProcess tool;
        tool.start(QStringLiteral(OES_TOOL), {"--lib", OES_LIBRARY, "--store", store, "make-seal", sealName,
                                              "--pin-stdin"});
        if (!tool.waitForStarted(10000))
            return fail(QStringLiteral("oes-tool did not start"));
        tool.write(pin.toUtf8() + "\n");
        tool.closeWriteChannel();
        if (!tool.waitForFinished(300000) || tool.exitCode() != 0)
            return fail(QString::fromLocal8Bit(tool.readAllStandardError()));
        const QStringList seals = QDir(store).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (seals.size() != 1)
            return fail(QStringLiteral("%1 seals in the store").arg(seals.size()));
        trust = folder + QStringLiteral("/trust");
        if (!QDir().mkpath(trust)
            || !QFile::copy(store + '/' + seals.first() + QStringLiteral("/maker.pem"),
                            trust + QStringLiteral("/maker.pem")))
            return fail(QStringLiteral("the maker's root could not be copied"));
        m_trust.set(QFile::encodeName(trust));
        return true;
    }
    QString trust;
    QString error;

private:
    bool fail(const QString &why)
    {
        error = why;
        return false;
    }
    EnvGuard m_store;
    EnvGuard m_trust;
};

// Forgets any remembered password when the test begins and ends.
struct PasswordGuard
{
    PasswordGuard() { MXGlobalManager::instance()->forgetSignPassword(); }
    ~PasswordGuard() { MXGlobalManager::instance()->forgetSignPassword(); }
};

} // namespace SignTest

#endif // SIGNTEST_H
