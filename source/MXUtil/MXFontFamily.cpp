#include "MXFontFamily.h"

#include <QFont>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <fontconfig/fontconfig.h>

#include <mutex>
#include <thread>

namespace {

// Chinese family names of other desktops, with the kind of face each one is.
struct KnownFamily
{
    const char *name;
    const char *generic;
};

const KnownFamily kKnownFamilies[] = {
    {"黑体", "sans-serif"},
    {"SimHei", "sans-serif"},
    {"微软雅黑", "sans-serif"},
    {"Microsoft YaHei", "sans-serif"},
    {"等线", "sans-serif"},
    {"DengXian", "sans-serif"},
    {"宋体", "serif"},
    {"SimSun", "serif"},
    {"新宋体", "serif"},
    {"NSimSun", "serif"},
    {"仿宋", "serif"},
    {"FangSong", "serif"},
    {"楷体", "serif"},
    {"KaiTi", "serif"},
};

// One character of each kind that a font for Chinese text must have.
const FcChar32 kHanProbe = 0x4E2D; // 中

QString genericFor(const QString &family)
{
    for (const KnownFamily &known : kKnownFamilies) {
        if (family.compare(QString::fromUtf8(known.name), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(known.generic);
    }
    return QStringLiteral("sans-serif");
}

struct Match
{
    QStringList families;
    bool coversHan = false;
};

Match matchFamily(const QString &family)
{
    Match result;
    FcPattern *pattern = FcPatternCreate();
    if (!pattern)
        return result;
    const QByteArray utf8 = family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(utf8.constData()));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8 *>("zh-cn"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);

    FcResult status = FcResultNoMatch;
    FcPattern *found = FcFontMatch(nullptr, pattern, &status);
    if (found) {
        FcChar8 *name = nullptr;
        for (int i = 0; FcPatternGetString(found, FC_FAMILY, i, &name) == FcResultMatch; ++i)
            result.families << QString::fromUtf8(reinterpret_cast<const char *>(name));
        FcCharSet *charset = nullptr;
        if (FcPatternGetCharSet(found, FC_CHARSET, 0, &charset) == FcResultMatch)
            result.coversHan = FcCharSetHasChar(charset, kHanProbe);
        FcPatternDestroy(found);
    }
    FcPatternDestroy(pattern);
    return result;
}

// Every family name of the installed fonts, case-folded.  One listing
// answers "is it installed?" for every name; matching each name instead runs
// fontconfig's whole rule set per name, which was most of the program's
// start before its window could paint.
// Kept until the process ends (never destroyed): the preparing thread may
// still fill it while a program that had nothing to show exits.
const QSet<QString> &installedFamilies()
{
    static const QSet<QString> *families = new QSet<QString>([] {
        QSet<QString> names;
        // The configuration's own sets are read in place: nothing to copy
        // or free.
        for (FcSetName which : {FcSetSystem, FcSetApplication}) {
            const FcFontSet *fonts = FcConfigGetFonts(nullptr, which);
            for (int i = 0; fonts && i < fonts->nfont; ++i) {
                FcChar8 *name = nullptr;
                for (int k = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, k, &name) == FcResultMatch; ++k)
                    names.insert(QString::fromUtf8(reinterpret_cast<const char *>(name)).toCaseFolded());
            }
        }
        return names;
    }());
    return *families;
}

// Asking fontconfig costs a few milliseconds; themes ask for the same few
// names again and again.
QHash<QString, QString> &resolvedCache()
{
    static QHash<QString, QString> cache;
    return cache;
}

// The generic faces ("serif", "sans-serif") stand behind every missing
// family: each is matched once.  Never destroyed, as above.
const Match &genericMatch(const QString &generic)
{
    static auto *matches = new QHash<QString, Match>;
    auto it = matches->constFind(generic);
    if (it == matches->constEnd())
        it = matches->insert(generic, matchFamily(generic));
    return it.value();
}

// Reading fontconfig's configuration and font list is most of the cost of
// the first answer (tens of milliseconds on a desktop with a few hundred
// fonts).  A program may start it on a thread while its toolkit starts;
// the answers below wait for that thread before they use what it made.
// Only the thread touches the caches above until it is joined (fontconfig
// itself may be used from several threads).
class Preparation
{
public:
    static Preparation &instance()
    {
        static Preparation preparation;
        return preparation;
    }

    void start()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_started)
            return;
        m_started = true;
        m_thread = std::thread([] {
            if (FcInit()) {
                installedFamilies();
                for (const char *generic : {"sans-serif", "serif"})
                    genericMatch(QString::fromLatin1(generic));
            }
        });
    }

    // Afterwards fontconfig and the caches are the caller's.
    void wait()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_started = true; // nobody starts a thread after the first answer
        if (m_thread.joinable())
            m_thread.join();
    }

    ~Preparation() { wait(); }

private:
    Preparation() = default;
    std::mutex m_mutex;
    std::thread m_thread;
    bool m_started = false;
};

} // namespace

QString MXUtil_resolveFontFamily(const QString &family)
{
    if (family.isEmpty())
        return family;
    Preparation::instance().wait();
    auto &cache = resolvedCache();
    auto it = cache.constFind(family);
    if (it != cache.constEnd())
        return it.value();

    if (!FcInit())
        return family;
    QString resolved = family;
    if (!installedFamilies().contains(family.toCaseFolded())) {
        const Match &generic = genericMatch(genericFor(family));
        if (generic.coversHan && !generic.families.isEmpty()) {
            resolved = generic.families.first();
        } else {
            // Without a Chinese face of that kind, whatever fontconfig finds
            // for the name itself may still cover Chinese.
            const Match direct = matchFamily(family);
            if (direct.coversHan && !direct.families.isEmpty())
                resolved = direct.families.first();
        }
    }
    cache.insert(family, resolved);
    return resolved;
}

QString MXUtil_installFontSubstitute(const QString &family)
{
    const QString resolved = MXUtil_resolveFontFamily(family);
    if (resolved.compare(family, Qt::CaseInsensitive) != 0
        && !QFont::substitutes(family).contains(resolved)) {
        QFont::insertSubstitution(family, resolved);
    }
    return resolved;
}

void MXUtil_installCommonFontSubstitutes()
{
    for (const KnownFamily &known : kKnownFamilies)
        MXUtil_installFontSubstitute(QString::fromUtf8(known.name));
}

void MXUtil_prepareFontFamilies()
{
    Preparation::instance().start();
}
