// Prints, for each argument after the first, "name<TAB>resolved family".
// The first argument says how fontconfig starts: "plain" (on first use),
// "prepared" (MXUtil_prepareFontFamilies first, then at once the answers),
// or "leave" (preparation started, then the program ends at once, as a
// start that hands its documents to a running program does).
#include "MXFontFamily.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    if (std::strcmp(argv[1], "leave") == 0) {
        MXUtil_prepareFontFamilies();
        return 0;
    }
    if (std::strcmp(argv[1], "prepared") == 0)
        MXUtil_prepareFontFamilies();
    else if (std::strcmp(argv[1], "plain") != 0)
        return 2;
    for (int i = 2; i < argc; ++i) {
        const QString family = QString::fromUtf8(argv[i]);
        std::printf("%s\t%s\n", argv[i], MXUtil_resolveFontFamily(family).toUtf8().constData());
    }
    return 0;
}
