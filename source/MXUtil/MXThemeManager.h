#include "MXUtil_global.h"
#include <QObject>
class MXUTIL_EXPORT MXThemeManager : public QObject
{
    Q_OBJECT
public:
    static MXThemeManager *instance();
    static void destroyInstance();
};
