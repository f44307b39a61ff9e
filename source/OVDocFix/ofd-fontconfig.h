/*
 * ofd-fontconfig.h: fontconfig's calls, opened on first use.
 *
 * Most runs answer every font name from the choices remembered between
 * runs (ofd-font-choices.cpp) and never start fontconfig; the library (and
 * expat under it) is loaded only when a name must really be resolved, not
 * mapped and bound at every start.
 */
#ifndef OFD_FONTCONFIG_H
#define OFD_FONTCONFIG_H

#include <fontconfig/fontconfig.h>

struct ofd_fc_calls {
    decltype(&FcInitLoadConfigAndFonts) init_load_config_and_fonts;
    decltype(&FcPatternCreate) pattern_create;
    decltype(&FcPatternAddString) pattern_add_string;
    decltype(&FcPatternAddInteger) pattern_add_integer;
    decltype(&FcConfigSubstitute) config_substitute;
    decltype(&FcDefaultSubstitute) default_substitute;
    decltype(&FcFontMatch) font_match;
    decltype(&FcPatternDestroy) pattern_destroy;
    decltype(&FcPatternGetString) pattern_get_string;
    decltype(&FcPatternGetInteger) pattern_get_integer;
    decltype(&FcConfigGetConfigFiles) config_get_config_files;
    decltype(&FcConfigGetConfigDirs) config_get_config_dirs;
    decltype(&FcConfigGetFontDirs) config_get_font_dirs;
    decltype(&FcStrListNext) str_list_next;
    decltype(&FcStrListDone) str_list_done;
};

/* The calls, loaded once (the library then stays for the process); null
 * when libfontconfig cannot be loaded, which the callers treat like a
 * fontconfig that finds no font. */
const ofd_fc_calls *ofd_fontconfig(void);

#endif /* OFD_FONTCONFIG_H */
