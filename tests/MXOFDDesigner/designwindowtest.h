// Fixtures of the designer window's tests: a form store held in memory
// (it can refuse one record), a fake template document that owns it and
// saves as a test says, a main window wired as the reader's, the designer
// window on either, and helpers that press keys and the mouse on real
// widgets (tests/MXFrame/boxanswer.h answers the message boxes).
#ifndef DESIGNWINDOWTEST_H
#define DESIGNWINDOWTEST_H

#include "../MXFrame/boxanswer.h"
#include "fakedocument.h"

#include "FieldItem.h"
#include "MXApplicationBar.h"
#include "MXButton.h"
#include "MXDocFormManager.h"
#include "MXDocument.h"
#include "MXFieldListPanel.h"
#include "MXMainWindow.h"
#include "MXMessageBox.h"
#include "MXNavigationBar.h"
#include "MXThemeManager.h"
#include "MXTitleBar.h"
#include "MXTitleBarTabItem.h"
#include "MXUtil.h"
#include "TemplateDesignChildFrame.h"
#include "TemplateDesignScene.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStringList>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace DesignWindowTest {

// The records of one form page, in memory.  changeField refuses the index
// `refuse` (-1: none); every change marks the document, as the engine's
// store does.
class MemoryFormStore : public MXDocFormManager
{
public:
    explicit MemoryFormStore(MXDocument *doc, QStringList records = QStringList())
        : MXDocFormManager(doc), records(std::move(records))
    {
    }

    bool loadTemplate(int n) override { return n == 1; }
    int getFieldCount() override { return records.size(); }
    QString getField(int index) override { return records.value(index); }
    bool changeField(int index, const QString &xml) override
    {
        ++changeCalls;
        if (index == refuse || index < 0 || index >= records.size())
            return false;
        records[index] = xml;
        m_doc->changeDocStatus(true);
        return true;
    }
    bool addField(const QString &xml) override
    {
        records.append(xml);
        m_doc->changeDocStatus(true);
        return true;
    }
    bool deleteField(int index) override
    {
        if (index < 0 || index >= records.size())
            return false;
        records.removeAt(index);
        m_doc->changeDocStatus(true);
        return true;
    }
    void close() override {}

    QStringList records;
    int refuse = -1;
    int changeCalls = 0;
};

// A fake OFD of A4 pages whose form store is a MemoryFormStore; save()
// answers `saves` and, on success, reports the document unmodified.
class TemplateFakeDocument : public MirvexTest::FakeDocumentPrivate
{
public:
    TemplateFakeDocument(MXDocument *doc, int pages, const QStringList &records)
        : FakeDocumentPrivate(doc, QVector<QSize>(pages, QSize(794, 1123)))
    {
        store = new MemoryFormStore(doc, records);
        m_formManager = store;
    }

    static TemplateFakeDocument *adopt(MXDocument &doc, int pages, const QStringList &records = QStringList())
    {
        auto *fake = new TemplateFakeDocument(&doc, pages, records);
        doc.adoptImplementationForTest(fake);
        return fake;
    }

    bool save() override
    {
        ++saveCalls;
        if (saves)
            changeDocStatus(false);
        return saves;
    }

    MemoryFormStore *store = nullptr;
    bool saves = true;
    int saveCalls = 0;
};

// The main window of the reader, with its application bar and tab strip.
class TestMainWindow : public MXMainWindow
{
public:
    explicit TestMainWindow(QMainWindow *top)
        : MXMainWindow(top)
    {
        auto *bar = new MXApplicationBar(this);
        setApplicationBar(bar);
        addToolBar(Qt::TopToolBarArea, bar);
        MXNavigationBar *strip = bar->titleBar()->naviBar();
        connect(strip, &MXNavigationBar::homeClicked, this, &TestMainWindow::on_home_clicked);
        connect(strip, &MXNavigationBar::tabSelectedChanged, this, &TestMainWindow::on_tab_selected_changed);
        connect(strip, &MXNavigationBar::tabRemovedChanged, this, &TestMainWindow::on_tab_removed_changed,
                Qt::DirectConnection);
        on_home_clicked();
    }

    bool openFile(const QString &filePath) override
    {
        opened << filePath;
        return true;
    }

    MXNavigationBar *strip() { return titleBar()->naviBar(); }
    // The tab texts, left to right.
    QStringList tabTexts()
    {
        QStringList texts;
        for (MXChildFrame *frame : frames())
            if (MXTitleBarTabItem *item = strip()->findItem(frame))
                texts << item->text();
        return texts;
    }
    QList<MXChildFrame *> frames()
    {
        return frameStack()->findChildren<MXChildFrame *>(QString(), Qt::FindDirectChildrenOnly);
    }

    QStringList opened;
};

struct TopWindow
{
    TopWindow()
        : top(new QMainWindow(nullptr, Qt::Window | Qt::FramelessWindowHint))
    {
        main = new TestMainWindow(top.get());
        top->setCentralWidget(main);
        top->resize(1200, 800);
        top->show();
    }
    std::unique_ptr<QMainWindow> top;
    TestMainWindow *main = nullptr;
};

// The viewport position of a page-pixel point of `page`.
inline QPoint viewPos(TemplateDesignScene *canvas, QPointF pagePx, int page)
{
    const QPointF p = canvas->physicalPagePosToviewPagePos(page, pagePx);
    const QRect area = canvas->getPageArea(page);
    return QPoint(qRound(p.x()) + area.left() - canvas->horizontalScrollBar()->value(),
                  qRound(p.y()) + area.top() - canvas->verticalScrollBar()->value());
}

inline void click(QWidget *w, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                  Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(w, button, modifiers, at);
}

// Makes the window show its canvas at zoom 1 with a viewport of a known
// size (the docks take the rest).
inline void settle(TemplateDesignChildFrame *window, QSize size = QSize(1400, 900))
{
    window->resize(size);
    window->show();
    if (!QTest::qWaitForWindowExposed(window, 30000))
        qWarning("the designer window was not exposed");
    QCoreApplication::processEvents();
}

// A record text of the given root with ID and DataRef and a boundary in
// millimetres on page `page`.
inline QString record(const QString &root, int id, const QString &dataRef, QRectF mm = QRectF(10, 10, 30, 8),
                      int page = 1)
{
    return QStringLiteral("<%1 ID=\"%2\" DataRef=\"%3\" Boundary=\"%4 %5 %6 %7\" Page=\"%8\"/>\n")
        .arg(root)
        .arg(id)
        .arg(dataRef)
        .arg(mm.x(), 0, 'f', 4)
        .arg(mm.y(), 0, 'f', 4)
        .arg(mm.width(), 0, 'f', 4)
        .arg(mm.height(), 0, 'f', 4)
        .arg(page);
}

} // namespace DesignWindowTest

#endif // DESIGNWINDOWTEST_H
