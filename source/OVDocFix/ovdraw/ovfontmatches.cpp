// ovfontmatches: resolves, on the machine where the program is built or
// installed, the installed fonts that stand in for the font names
// documents usually ask for, and writes the engine's remembered choices for
// a user without fontconfig places of their own to OUT ("font-matches"
// beside the engine library).  A new user's first page is then drawn
// without starting fontconfig; the engine checks the file's stamps at every
// run and ignores it once fonts or configuration change, or on another
// machine.
//
//   ovfontmatches OUT
//
// fontconfig's answers depend on the language it is started under (its
// configuration ranks Chinese faces by it), and it reads that language
// once a process.  Each language below is therefore resolved by a child
// process of its own, without a home folder, in a cache folder of its own
// where the engine writes its choices; the files are then joined into OUT:
// one set of stamps, and the choices of each language after its "env"
// line.  The language this program runs under is resolved too.  Where
// nothing could be resolved (no fontconfig) OUT is written empty, which
// the engine ignores.
#include "zel.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Names of fonts that documents name without embedding them: the Chinese
// system fonts under their Chinese and Latin names, the Latin ones Office
// documents name, and no name at all (a Font resource without FontName).
const char *const kNames[] = {
    "",
    "宋体",     "新宋体",   "黑体",     "楷体",       "仿宋",         "楷体_GB2312",     "仿宋_GB2312",
    "小标宋体", "方正小标宋简体", "华文中宋", "华文楷体", "华文仿宋", "微软雅黑",       "等线",
    "SimSun",   "NSimSun",  "SimHei",   "KaiTi",      "FangSong",     "Microsoft YaHei", "DengXian",
    "Times New Roman", "Arial", "Courier New", "Calibri", "Cambria", "Helvetica", "Courier",
};

// The languages users run under: none set, the C locales, English, and the
// Chinese ones (the program's own users).
const char *const kLanguages[] = {
    nullptr,       "C",           "C.UTF-8",     "POSIX",       "en_US.UTF-8",
    "zh_CN.UTF-8", "zh_CN.GB18030", "zh_TW.UTF-8", "zh_HK.UTF-8",
};

const char *const kLanguageVariables[] = {"FC_LANG", "LC_ALL", "LC_CTYPE", "LANG"};

// In a child: resolves every name under the language (the caller's own
// when keepLanguage) with no home folder, the engine writing its choices
// under cache.  Never returns.
[[noreturn]] void resolveNames(const std::string &cache, bool keepLanguage, const char *language)
{
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        unsetenv(name);
    if (!keepLanguage) {
        for (const char *name : kLanguageVariables)
            unsetenv(name);
        if (language)
            setenv("LANG", language, 1);
    }
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    // Every name must be resolved by fontconfig, not answered from the
    // file an earlier build left beside the engine.
    setenv("MIRVEX_INSTALLED_FONT_MATCHES", "", 1);
    if (zel_library_init(1, 0) != 0)
        _exit(1);
    for (const char *name : kNames) {
        for (int bold = 0; bold < 2; bold++) {
            char *path = nullptr;
            int index = 0;
            zel_font_find_substitute(name, bold, 0, &path, &index);
            zel_free(path);
        }
    }
    zel_library_release(); /* writes the choices */
    _exit(0);              /* a sanitizer's leak check has no say here */
}

bool runChild(const std::string &cache, bool keepLanguage, const char *language)
{
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0)
        resolveNames(cache, keepLanguage, language);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string readFile(const std::string &path)
{
    std::string text;
    FILE *in = fopen(path.c_str(), "rb");
    if (!in)
        return text;
    char buf[8192];
    for (size_t n; (n = fread(buf, 1, sizeof buf, in)) > 0;)
        text.append(buf, n);
    fclose(in);
    return text;
}

// One language's file: its header, env line, stamp lines and match lines.
struct Choices {
    std::string header, env, stamps, matches;
};

bool parseChoices(const std::string &text, Choices *c)
{
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        const std::string line = text.substr(start, nl + 1 - start);
        if (c->header.empty())
            c->header = line;
        else if (line.compare(0, 4, "env\t") == 0)
            c->env = line;
        else if (line.compare(0, 6, "stamp\t") == 0)
            c->stamps += line;
        else
            c->matches += line;
    }
    return !c->header.empty() && !c->env.empty() && !c->stamps.empty();
}

// Writes text beside out and renames it into place: a run reading the
// file meanwhile sees the old one or the new one, never half of one.
bool writeFile(const char *out, const std::string &text)
{
    std::string temp = std::string(out) + ".XXXXXX";
    int fd = mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = write(fd, text.data(), text.size()) == (ssize_t)text.size();
    ok = fchmod(fd, 0644) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), out) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: ovfontmatches OUT\n");
        return 1;
    }
    const char *tmp = getenv("TMPDIR");
    std::string folder = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/ovfontmatches-XXXXXX";
    if (!mkdtemp(&folder[0])) {
        fprintf(stderr, "ovfontmatches: cannot make a temporary folder\n");
        return 1;
    }
    std::vector<Choices> made;
    const size_t runs = sizeof kLanguages / sizeof kLanguages[0] + 1;
    for (size_t i = 0; i < runs; i++) {
        const std::string cache = folder + "/" + std::to_string(i);
        const std::string file = cache + "/mirvex/font-matches";
        Choices c;
        if (runChild(cache, i == 0, i == 0 ? nullptr : kLanguages[i - 1]) && parseChoices(readFile(file), &c))
            made.push_back(c);
        remove(file.c_str());
        rmdir((cache + "/mirvex").c_str());
        rmdir(cache.c_str());
    }
    rmdir(folder.c_str());

    // Choices made while fonts or configuration changed under the runs
    // are left out: the stamps of the first run stand for the file.
    std::string text;
    std::set<std::string> envs;
    for (const Choices &c : made) {
        if (text.empty())
            text = c.header + c.stamps;
        if (c.header != made[0].header || c.stamps != made[0].stamps || !envs.insert(c.env).second)
            continue;
        text += c.env + c.matches;
    }
    if (!writeFile(argv[1], text)) {
        fprintf(stderr, "ovfontmatches: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
