/*
 * ofd-font-choices.cpp: installed fonts chosen for font names, remembered
 * between runs.
 *
 * Starting fontconfig parses its whole XML configuration and reads the
 * caches of every font folder: for a one-page invoice that is more work
 * than drawing the page.  The names a user's documents ask for are few and
 * come back in every file (宋体, 黑体, 楷体_GB2312 ...), so what fontconfig
 * answered is kept in a small file of the user's cache folder,
 * "$XDG_CACHE_HOME/mirvex/font-matches", and a later run answers from it
 * without starting fontconfig.
 *
 * fontconfig's answer depends on its configuration files and on the
 * folders of installed fonts, so the file records the modification stamp
 * of each of them (configuration files and their folders, the user's
 * configuration places even while they do not exist, every font folder
 * fontconfig scanned) and the environment that chooses them.  The file is
 * used only when every stamp and the environment still agree, and a choice
 * only when its font file is still there: installing, removing or
 * reconfiguring fonts makes the next run ask fontconfig again.
 *
 * A new user has no such file, and would start fontconfig for the first
 * page.  The program's folder may therefore hold the same file made on
 * the machine when the program was built or installed there
 * ("font-matches" beside the engine library, written by ovfontmatches for
 * the names documents usually ask for), resolved without a home folder
 * under each of the usual languages: it answers a user whose own
 * fontconfig places (configuration and fonts) do not exist, under one of
 * those environments and while its stamps hold, as fontconfig would then
 * answer that user.  The user's own file is asked first.
 *
 * File format, one record a line, fields separated by tabs:
 *   mirvex-font-matches 2
 *   env <hash of the environment and of the engine's family tables>
 *   stamp <path> <stamp or "-" when the path does not exist>
 *   match <key> <font file or empty> <face index> <bold 0/1> <italic 0/1>
 * Every stamp holds for the whole file; a match belongs to the env line
 * above it.  The user's file has one env line, the program's one for each
 * language it was made under.
 * The file is written when a document closes and when the library is
 * released, once for every new name met since: a page naming thousands of
 * fonts writes it once, not once a name.
 *
 * Only regular files are read, the file and the font files it names alike,
 * opened without waiting: a FIFO there would block the open while the
 * font mutex is held, and with it every thread that draws text, and a
 * device would be read without end.  Anything else is not used, and
 * fontconfig answers.
 * All under the caller's font mutex.
 */
#include "ofd-imp.h"
#include "ofd-fontconfig.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string_view>
#include <vector>

#define OFD_FONT_CHOICES_HEADER "mirvex-font-matches 2"
/* A handful of names are normal; the limits keep a damaged or hostile file
 * from costing time or memory. */
#define OFD_MAX_FONT_CHOICES 4096
#define OFD_MAX_FONT_CHOICES_FILE (1 << 20)
/* No font file is larger (a CJK collection is 20-100 MB). */
#define OFD_MAX_FONT_FILE (512ll << 20)

namespace {

struct ofd_font_choices {
    bool loaded = false;
    std::string env;                                 /* this run's environment hash */
    std::string homeless_env;                        /* the same without a home folder */
    std::vector<std::pair<std::string, std::string>> stamps; /* of the file read */
    std::map<std::string, ofd_font_match> kept;      /* read from the file, still valid */
    std::map<std::string, ofd_font_match> fresh;     /* asked of fontconfig in this run */
    std::map<std::string, ofd_font_match> installed; /* the program's own file, when it holds */
    bool stamped = false; /* stamps are this run's configuration's */
    bool unsaved = false; /* fresh holds choices the file does not */
    bool keep_read = true; /* the choices read still belong in the file */
    bool unkeepable = false; /* this configuration's answers are not kept */
};

ofd_font_choices *ofd_choices;

uint64_t ofd_fnv1a(uint64_t h, const std::string &s)
{
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    h ^= 0xff; /* separates "ab","c" from "a","bc" */
    return h * 1099511628211ull;
}

std::string ofd_env_value(const char *name)
{
    const char *v = getenv(name);
    return v ? std::string("=") + v : std::string("-");
}

bool ofd_is_home_variable(const char *name)
{
    return !strcmp(name, "HOME") || !strcmp(name, "XDG_CONFIG_HOME") || !strcmp(name, "XDG_DATA_HOME");
}

/* The setting fontconfig takes its default languages from, which its
 * configuration may test (Chinese faces are ranked by it): the first of
 * FC_LANG, LC_ALL, LC_CTYPE and LANG that is set and not empty, "" when
 * none is.  fontconfig passes over an LC_CTYPE of "UTF-8", which names no
 * language; that case is kept apart from the same LANG alone, should a
 * fontconfig take it as it stands.  Only this value decides, so a user
 * whose LANG and LC_ALL both say zh_CN.UTF-8 is served like one whose LANG
 * alone does, and LC_MESSAGES, LC_TIME ... change nothing. */
std::string ofd_fontconfig_language()
{
    std::string prefix;
    for (const char *name : {"FC_LANG", "LC_ALL", "LC_CTYPE", "LANG"}) {
        const char *v = getenv(name);
        if (!v || !v[0])
            continue;
        if (!strcmp(name, "LC_CTYPE") && !strcasecmp(v, "UTF-8")) {
            prefix = "UTF-8|";
            continue;
        }
        return prefix + v;
    }
    return prefix;
}

/* Everything besides files that changes fontconfig's answer or ours;
 * homeless: as if no home folder were set.  (Where fontconfig keeps its
 * caches changes how fast it answers, not what.) */
std::string ofd_choice_environment(const std::string &resolver, bool homeless)
{
    static const char *const names[] = {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT",
                                        "HOME",            "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    uint64_t h = 14695981039346656037ull;
    h = ofd_fnv1a(h, resolver);
    for (const char *name : names)
        h = ofd_fnv1a(ofd_fnv1a(h, name),
                      homeless && ofd_is_home_variable(name) ? std::string("-") : ofd_env_value(name));
    h = ofd_fnv1a(ofd_fnv1a(h, "language"), ofd_fontconfig_language());
    char text[32];
    snprintf(text, sizeof text, "%016llx", (unsigned long long)h);
    return text;
}

std::string ofd_home_place(const char *xdg, const char *fallback)
{
    const char *v = getenv(xdg);
    if (v && v[0] == '/')
        return v;
    const char *home = getenv("HOME");
    return home && home[0] == '/' ? std::string(home) + fallback : std::string();
}

std::string ofd_choices_path()
{
    std::string cache = ofd_home_place("XDG_CACHE_HOME", "/.cache");
    return cache.empty() ? cache : cache + "/mirvex/font-matches";
}

/* v in decimal at p, at least width digits; the end of what was written. */
char *ofd_put_decimal(char *p, unsigned long long v, int width = 1)
{
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    for (; n < width; width--)
        *p++ = '0';
    while (n)
        *p++ = digits[--n];
    return p;
}

char *ofd_put_signed(char *p, long long v)
{
    if (v < 0)
        *p++ = '-';
    return ofd_put_decimal(p, v < 0 ? 0ull - (unsigned long long)v : (unsigned long long)v);
}

/* "mtime.nanoseconds:size:inode", or "-" when the path does not exist.
 * Every run checks every stamp of the file, so it is written out by hand
 * rather than through printf. */
std::string ofd_path_stamp(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return "-";
    char text[96];
    char *p = ofd_put_signed(text, (long long)st.st_mtim.tv_sec);
    *p++ = '.';
    p = ofd_put_decimal(p, (unsigned long long)st.st_mtim.tv_nsec, 9);
    *p++ = ':';
    p = ofd_put_signed(p, (long long)st.st_size);
    *p++ = ':';
    p = ofd_put_decimal(p, (unsigned long long)st.st_ino);
    return std::string(text, p);
}

/* The paths of a list; with their folders for configuration files, where
 * a file added beside one is read too (conf.d).  A font folder's own stamp
 * changes when a font or a folder is added to it. */
void ofd_add_paths(const ofd_fc_calls *fc, FcStrList *list, bool with_folders, std::set<std::string> *paths)
{
    if (!list)
        return;
    for (FcChar8 *p; (p = fc->str_list_next(list));) {
        std::string path = reinterpret_cast<const char *>(p);
        paths->insert(path);
        size_t slash = path.rfind('/');
        if (with_folders && slash != std::string::npos && slash > 0)
            paths->insert(path.substr(0, slash));
    }
    fc->str_list_done(list);
}

/* The places of the user's own fontconfig configuration and fonts, which
 * fontconfig reads when they appear. */
std::set<std::string> ofd_user_places()
{
    std::set<std::string> paths;
    std::string conf = ofd_home_place("XDG_CONFIG_HOME", "/.config");
    std::string data = ofd_home_place("XDG_DATA_HOME", "/.local/share");
    const char *home = getenv("HOME");
    if (!conf.empty())
        for (const char *p : {"/fontconfig", "/fontconfig/fonts.conf", "/fontconfig/conf.d"})
            paths.insert(conf + p);
    if (!data.empty())
        paths.insert(data + "/fonts");
    if (home && home[0] == '/')
        for (const char *p : {"/.fonts.conf", "/.fonts.conf.d", "/.fonts"})
            paths.insert(std::string(home) + p);
    return paths;
}

/* The files and folders whose change can change fontconfig's answers. */
std::vector<std::pair<std::string, std::string>> ofd_config_stamps(FcConfig *config)
{
    std::set<std::string> paths = ofd_user_places();
    const ofd_fc_calls *fc = ofd_fontconfig(); /* loaded: the config came from it */
    ofd_add_paths(fc, fc->config_get_config_files(config), true, &paths);
    ofd_add_paths(fc, fc->config_get_config_dirs(config), false, &paths);
    ofd_add_paths(fc, fc->config_get_font_dirs(config), false, &paths);
    std::vector<std::pair<std::string, std::string>> stamps;
    for (const std::string &p : paths)
        if (p.find_first_of("\t\r\n") == std::string::npos)
            stamps.emplace_back(p, ofd_path_stamp(p));
    return stamps;
}

std::vector<std::string> ofd_split_tabs(std::string_view line)
{
    std::vector<std::string> fields;
    for (;;) {
        size_t tab = line.find('\t');
        fields.emplace_back(line.substr(0, tab));
        if (tab == std::string_view::npos)
            return fields;
        line.remove_prefix(tab + 1);
    }
}

bool ofd_starts_with(std::string_view s, std::string_view prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

int ofd_open_regular_file(const char *path, long long max_size, struct stat *st)
{
    /* Looked at before it is opened: opening a device can do something. */
    if (stat(path, st) != 0 || !S_ISREG(st->st_mode) || st->st_size > max_size)
        return -1;
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    /* The name may have been replaced in between. */
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode) || st->st_size > max_size) {
        close(fd);
        return -1;
    }
    return fd;
}

namespace {

/* The file's text; empty when absent, not a regular file, or too large. */
std::string ofd_read_text(const std::string &path)
{
    std::string text;
    struct stat st;
    int fd = ofd_open_regular_file(path.c_str(), OFD_MAX_FONT_CHOICES_FILE, &st);
    if (fd < 0)
        return text;
    char buf[8192];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || text.size() + (size_t)n > OFD_MAX_FONT_CHOICES_FILE)
            break;
        text.append(buf, (size_t)n);
    }
    close(fd);
    return text;
}

/* The next whole line of *rest, taken off it; false at the end (a last
 * line without its line end, as a file cut short leaves, is not taken). */
bool ofd_take_line(std::string_view *rest, std::string_view *line)
{
    size_t nl = rest->find('\n');
    if (nl == std::string_view::npos)
        return false;
    *line = rest->substr(0, nl);
    rest->remove_prefix(nl + 1);
    return true;
}

bool ofd_parse_match(const std::vector<std::string> &f, ofd_font_match *m)
{
    if (f.size() != 6 || (!f[2].empty() && f[2][0] != '/'))
        return false;
    char *end = nullptr;
    long index = strtol(f[3].c_str(), &end, 10);
    if (f[3].empty() || *end || index < 0 || index > 0xffff)
        return false;
    m->file = f[2];
    m->index = (int)index;
    m->bold = f[4] == "1";
    m->italic = f[5] == "1";
    return true;
}

/* The choices of a file at path made under env, when it still describes
 * this machine's fonts, with the stamps it was checked by.  Every stamp of
 * the file must hold, wherever it stands; a match belongs to the "env"
 * line above it, and only those of env's lines are taken (the program's
 * file holds the choices of several languages, the user's of one). */
bool ofd_read_choices(const std::string &path, const std::string &env, std::map<std::string, ofd_font_match> *out,
                      std::vector<std::pair<std::string, std::string>> *out_stamps)
{
    const std::string text = ofd_read_text(path);
    std::string_view rest(text), line;
    if (!ofd_take_line(&rest, &line) || line != OFD_FONT_CHOICES_HEADER)
        return false;
    std::map<std::string, ofd_font_match> kept;
    std::vector<std::pair<std::string, std::string>> stamps;
    bool ours = false, found = false;
    while (ofd_take_line(&rest, &line)) {
        /* "stamp <path> <stamp>": most of the file, checked in place. */
        if (ofd_starts_with(line, "stamp\t")) {
            size_t tab = line.find('\t', 6);
            if (tab == std::string_view::npos || line.find('\t', tab + 1) != std::string_view::npos)
                continue;
            std::string path(line.substr(6, tab - 6));
            if (line.substr(tab + 1) != ofd_path_stamp(path))
                return false; /* fonts or configuration changed since */
            stamps.emplace_back(std::move(path), std::string(line.substr(tab + 1)));
        } else if (ofd_starts_with(line, "env\t")) {
            ours = line.substr(4) == env;
            found = found || ours;
        } else if (ours && ofd_starts_with(line, "match\t")) {
            std::vector<std::string> f = ofd_split_tabs(line);
            ofd_font_match m;
            if (kept.size() < OFD_MAX_FONT_CHOICES && ofd_parse_match(f, &m))
                kept[f[1]] = m;
        }
    }
    if (!found || stamps.empty())
        return false;
    out->swap(kept);
    out_stamps->swap(stamps);
    return true;
}

/* The program's own file: MIRVEX_INSTALLED_FONT_MATCHES (empty: none, as
 * ovfontmatches needs while it makes the file), else "font-matches" in the
 * engine library's folder. */
std::string ofd_installed_choices_path()
{
    const char *set = getenv("MIRVEX_INSTALLED_FONT_MATCHES");
    if (set)
        return set[0] == '/' ? set : "";
    Dl_info info;
    if (!dladdr(reinterpret_cast<void *>(&ofd_installed_choices_path), &info) || !info.dli_fname)
        return "";
    std::string library = info.dli_fname;
    size_t slash = library.rfind('/');
    return slash == std::string::npos ? "" : library.substr(0, slash + 1) + "font-matches";
}

/* Reads the user's file, and the program's when this user has no
 * fontconfig places of their own (the answers it holds were made so). */
void ofd_load_choices(ofd_font_choices *c)
{
    std::vector<std::pair<std::string, std::string>> stamps;
    if (ofd_read_choices(ofd_choices_path(), c->env, &c->kept, &stamps))
        c->stamps.swap(stamps);
    for (const std::string &place : ofd_user_places())
        if (ofd_path_stamp(place) != "-")
            return;
    std::string installed = ofd_installed_choices_path();
    if (!installed.empty())
        ofd_read_choices(installed, c->homeless_env, &c->installed, &stamps);
}

void ofd_put_match(std::string *out, const std::string &key, const ofd_font_match &m)
{
    *out += "match\t" + key + "\t" + m.file + "\t" + std::to_string(m.index) +
            (m.bold ? "\t1" : "\t0") + (m.italic ? "\t1\n" : "\t0\n");
}

/* Writes the file anew beside itself and renames it into place, so a
 * reader never sees half a file; failures only lose the speed-up. */
void ofd_save_choices(const ofd_font_choices *c, const std::vector<std::pair<std::string, std::string>> &stamps,
                      bool keep_read)
{
    std::string path = ofd_choices_path();
    if (path.empty())
        return;
    std::string folder = path.substr(0, path.rfind('/'));
    mkdir(folder.substr(0, folder.rfind('/')).c_str(), 0700);
    mkdir(folder.c_str(), 0700);
    std::string text = OFD_FONT_CHOICES_HEADER "\nenv\t" + c->env + "\n";
    for (const auto &s : stamps)
        text += "stamp\t" + s.first + "\t" + s.second + "\n";
    if (keep_read)
        for (const auto &kv : c->kept)
            if (!c->fresh.count(kv.first))
                ofd_put_match(&text, kv.first, kv.second);
    for (const auto &kv : c->fresh)
        ofd_put_match(&text, kv.first, kv.second);
    std::string temp = folder + "/.font-matches-XXXXXX";
    int fd = mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0)
        return;
    bool ok = write(fd, text.data(), text.size()) == (ssize_t)text.size();
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0)
        unlink(temp.c_str());
}

/* Whether the configuration tests the program's name or the desktop,
 * which fontconfig adds to every pattern it is asked (from the running
 * program and XDG_CURRENT_DESKTOP).  Its answers would then hold for this
 * program on this desktop alone, which no file records: they are not
 * kept, and every run asks fontconfig.  (A mention in a comment only
 * costs that speed.) */
bool ofd_config_tests_the_process(FcConfig *config)
{
    const ofd_fc_calls *fc = ofd_fontconfig(); /* loaded: the config came from it */
    FcStrList *list = fc->config_get_config_files(config);
    if (!list)
        return false;
    bool tests = false;
    for (FcChar8 *p; !tests && (p = fc->str_list_next(list));) {
        const std::string text = ofd_read_text(reinterpret_cast<const char *>(p));
        for (const char *word : {"\"prgname\"", "'prgname'", "\"desktop\"", "'desktop'"})
            tests = tests || text.find(word) != std::string::npos;
    }
    fc->str_list_done(list);
    return tests;
}

bool ofd_storable(const std::string &s)
{
    return s.find_first_of("\t\r\n") == std::string::npos;
}

} // namespace

bool ofd_lookup_font_choice(const std::string &resolver, const std::string &key, ofd_font_match *out)
{
    if (!ofd_choices) {
        ofd_choices = new ofd_font_choices;
        ofd_choices->env = ofd_choice_environment(resolver, false);
        ofd_choices->homeless_env = ofd_choice_environment(resolver, true);
    }
    if (!ofd_choices->loaded) {
        ofd_choices->loaded = true;
        ofd_load_choices(ofd_choices);
    }
    auto it = ofd_choices->kept.find(key);
    if (it == ofd_choices->kept.end()) {
        it = ofd_choices->installed.find(key);
        if (it == ofd_choices->installed.end())
            return false;
    }
    /* A file removed without its folder changing (a bind mount, a package
     * that failed half-way), or anything but a font file: ask fontconfig. */
    if (!it->second.file.empty()) {
        struct stat st;
        int fd = ofd_open_regular_file(it->second.file.c_str(), OFD_MAX_FONT_FILE, &st);
        if (fd < 0)
            return false;
        close(fd);
    }
    *out = it->second;
    return true;
}

void ofd_remember_font_choice(FcConfig *config, const std::string &key, const ofd_font_match &m)
{
    if (!ofd_choices || !ofd_storable(key) || !ofd_storable(m.file) ||
        ofd_choices->fresh.size() >= OFD_MAX_FONT_CHOICES)
        return;
    ofd_choices->fresh[key] = m;
    /* The stamps of the configuration that gave the first answer (it stays
     * the same for the run); choices read from the file stay only while
     * that configuration is theirs. */
    if (!ofd_choices->stamped) {
        ofd_choices->stamped = true;
        ofd_choices->unkeepable = ofd_config_tests_the_process(config);
        std::vector<std::pair<std::string, std::string>> stamps = ofd_config_stamps(config);
        ofd_choices->keep_read = stamps == ofd_choices->stamps;
        if (!ofd_choices->keep_read)
            ofd_choices->kept.clear();
        ofd_choices->stamps = stamps;
    }
    ofd_choices->unsaved = true;
}

void ofd_save_font_choices_now(void)
{
    if (!ofd_choices || !ofd_choices->unsaved || ofd_choices->unkeepable)
        return;
    ofd_choices->unsaved = false;
    ofd_save_choices(ofd_choices, ofd_choices->stamps, ofd_choices->keep_read);
}
