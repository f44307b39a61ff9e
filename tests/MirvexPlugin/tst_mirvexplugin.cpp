// The plug-in widget itself, offscreen: the frame it holds, what it does
// with the toolkit's blocking notices, and how its methods treat the page's
// file paths and the read-only switch.

#include "MirvexPlugin.h"

#include "MXFrame.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Counts the blocking notices a window of the browser would get.
class Neighbour : public QWidget
{
public:
    int blocked = 0;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowUnblocked)
            ++blocked;
        return QWidget::event(event);
    }
};

} // namespace

class TestMirvexPlugin : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tmp;

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        qputenv("HOME", QFile::encodeName(m_tmp.path()));
    }

    void frameFillsTheWidget()
    {
        MirvexPlugin widget;
        QSignalSpy loaded(&widget, &MirvexPlugin::OnPluginLoadFinished);
        QVERIFY(widget.frame());
        QVERIFY(widget.frame()->isPluginMode());
        QCOMPARE(widget.frame()->parentWidget(), &widget);
        QVERIFY(!widget.frame()->isWindow());
        widget.resize(640, 480);
        QCOMPARE(widget.frame()->geometry(), QRect(0, 0, 640, 480));
        QVERIFY(loaded.wait(30000));
        QCOMPARE(loaded.count(), 1);

        widget.show();
        widget.setPluginVisible(false);
        QVERIFY(widget.frame()->isHidden());
        QVERIFY(widget.isVisible());
        widget.setPluginVisible(true);
        QVERIFY(widget.frame()->isVisible());
    }

    // While a widget lives, no window of the process hears that a modal
    // window blocks it: inside a browser those are the browser's windows.
    void blockingNoticesAreSwallowed()
    {
        Neighbour neighbour;
        {
            MirvexPlugin widget;
            QEvent blocked(QEvent::WindowBlocked);
            QEvent unblocked(QEvent::WindowUnblocked);
            QApplication::sendEvent(&neighbour, &blocked);
            QApplication::sendEvent(&neighbour, &unblocked);
            QCOMPARE(neighbour.blocked, 0);
        }
        QEvent blocked(QEvent::WindowBlocked);
        QApplication::sendEvent(&neighbour, &blocked);
        QCOMPARE(neighbour.blocked, 1);
    }

    void pagePathsAreChecked()
    {
        MirvexPlugin widget;
        const QString outside = m_tmp.path() + "/outside.ofd";
        // No folder is configured in the build's Config.ini: a path the
        // user did not pick is refused before the frame is asked.
        QVERIFY(!widget.saveFile(outside));
        QVERIFY(!QFileInfo::exists(outside));
    }
};

QTEST_MAIN(TestMirvexPlugin)
#include "tst_mirvexplugin.moc"
