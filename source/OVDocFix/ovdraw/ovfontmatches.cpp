// ovfontmatches: resolves, once when the program is built on a machine, the
// installed fonts that stand in for the font names documents usually ask
// for, and writes the engine's remembered choices for a user without
// fontconfig places of their own to OUT ("font-matches" beside the engine
// library).  A new user's first page is then drawn without starting
// fontconfig; the engine checks the file's stamps at every run and ignores
// it once fonts or configuration change.
//
//   ovfontmatches OUT
//
// The build runs it with HOME, XDG_CONFIG_HOME and XDG_DATA_HOME unset and
// XDG_CACHE_HOME naming an empty folder, where the engine writes its
// choices; they are then copied to OUT.  When nothing could be resolved
// (no fontconfig) OUT is written empty, which the engine ignores.
#include "zel.h"

#include <stdio.h>
#include <stdlib.h>
#include <string>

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

bool copyFile(const std::string &from, const char *to)
{
    FILE *in = fopen(from.c_str(), "rb");
    FILE *out = fopen(to, "wb");
    bool ok = out != nullptr;
    char buf[8192];
    size_t n;
    while (ok && in && (n = fread(buf, 1, sizeof buf, in)) > 0)
        ok = fwrite(buf, 1, n, out) == n;
    if (in)
        fclose(in);
    if (out)
        ok = fclose(out) == 0 && ok;
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    const char *cache = getenv("XDG_CACHE_HOME");
    if (argc != 2 || !cache || cache[0] != '/' || getenv("HOME")) {
        fprintf(stderr, "usage: env -u HOME XDG_CACHE_HOME=EMPTY_FOLDER ovfontmatches OUT\n");
        return 1;
    }
    // Every name must be resolved by fontconfig, not answered from the
    // file an earlier build left beside the engine.
    setenv("MIRVEX_INSTALLED_FONT_MATCHES", "", 1);
    if (zel_library_init(1, 0) != 0)
        return 1;
    for (const char *name : kNames) {
        for (int bold = 0; bold < 2; bold++) {
            char *path = nullptr;
            int index = 0;
            zel_font_find_substitute(name, bold, 0, &path, &index);
            zel_free(path);
        }
    }
    zel_library_release();
    if (!copyFile(std::string(cache) + "/mirvex/font-matches", argv[1])) {
        fprintf(stderr, "ovfontmatches: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
