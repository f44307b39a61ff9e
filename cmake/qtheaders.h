// The Qt headers the suite's Qt libraries read most, precompiled once for
// each library (see mirvex_precompile_qt).  Every source still includes
// what it uses: this file only makes the compile faster.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QList>
#include <QVector>
#include <QMap>
#include <QHash>
#include <QPointer>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QDateTime>
#include <QUrl>
#include <QTimer>
#include <QVariant>
#include <QCoreApplication>
#if defined(QT_GUI_LIB)
#include <QPainter>
#include <QImage>
#include <QPixmap>
#include <QColor>
#include <QMouseEvent>
#include <QIcon>
#endif
#if defined(QT_WIDGETS_LIB)
#include <QWidget>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QComboBox>
#include <QMenu>
#include <QStyledItemDelegate>
#include <QStackedWidget>
#endif
