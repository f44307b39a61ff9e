#include "MXThemeManager.h"
static MXThemeManager *t = nullptr;
MXThemeManager *MXThemeManager::instance() { if (!t) t = new MXThemeManager; return t; }
void MXThemeManager::destroyInstance() { delete t; t = nullptr; }
