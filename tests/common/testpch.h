// The Qt headers most tests read, compiled once for each folder of tests
// (see mirvex_add_qtests).  Every test still includes what it uses: this
// file only makes the compile faster.  Whole-module headers beyond QtTest
// would make the precompiled header so large that loading it costs more
// than it saves.
#include <QtTest>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QStandardPaths>
#include <QRegularExpression>
#if defined(QT_GUI_LIB)
#include <QImage>
#include <QPainter>
#endif
#if defined(QT_WIDGETS_LIB)
#include <QApplication>
#include <QPushButton>
#include <QLineEdit>
#include <QLabel>
#include <QComboBox>
#include <QToolButton>
#include <QMenu>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QFileDialog>
#include <QCheckBox>
#endif
