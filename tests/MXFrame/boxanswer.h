// Answers the message boxes a dialog asks, one answer after the other
// (each an MXMessageBox button value; 确定 when none is left), and keeps
// their texts.
#ifndef BOXANSWER_H
#define BOXANSWER_H

#include "screengrab.h"

#include "MXButton.h"
#include "MXMessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QTimer>

// What a message box says: its non-empty labels, a line each.
inline QString boxText(const MXMessageBox *box)
{
    QStringList lines;
    for (QLabel *label : box->findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            lines << label->text();
    }
    return lines.join(QLatin1Char('\n'));
}

// The box shown over the windows: the modal one, else a box that says how
// a print or an export ended, which is not modal (MXTellWorkResult).
inline MXMessageBox *shownBox()
{
    if (auto *modal = qobject_cast<MXMessageBox *>(QApplication::activeModalWidget()))
        return modal;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<MXMessageBox *>(widget);
        if (box && box->isVisible() && box->windowModality() == Qt::NonModal)
            return box;
    }
    return nullptr;
}

class BoxAnswerer : public QObject
{
public:
    explicit BoxAnswerer(QList<int> answers = {})
        : m_answers(answers)
    {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, this, [this]() { answerModal(); });
        m_poll.start();
    }

    QStringList texts;
    // The icon kind and the title of each box, in the same order.
    QList<int> icons;
    QStringList titles;

    void setAnswers(const QList<int> &answers) { m_answers = answers; }
    // Box number `index` (from 0, in the order seen) is also saved as a
    // picture of that name (grabShown).
    void grabAs(int index, const QString &name) { m_grabNames.insert(index, name); }
    QStringList take()
    {
        const QStringList seen = texts;
        texts.clear();
        return seen;
    }

private:
    static const char *buttonName(int value)
    {
        switch (value) {
        case MXMessageBox::Yes: return "YesBtn";
        case MXMessageBox::No: return "NoBtn";
        case MXMessageBox::Cancel: return "CancelBtn";
        default: return "OkBtn";
        }
    }

    void answerModal()
    {
        MXMessageBox *box = shownBox();
        if (!box || box == m_last)
            return;
        m_last = box;
        texts << boxText(box);
        icons << int(box->icon());
        titles << box->windowTitle();
        if (m_grabNames.contains(m_seen))
            MirvexTest::grabShown(box, m_grabNames.take(m_seen));
        ++m_seen;
        const int answer = m_answers.isEmpty() ? int(MXMessageBox::Ok) : m_answers.takeFirst();
        auto *button = box->findChild<MXButton *>(QLatin1String(buttonName(answer)));
        if (button)
            QTimer::singleShot(0, box, [box, button]() { box->on_btn_clicked(button); });
        else
            QTimer::singleShot(0, box, &QWidget::close);
    }

    QList<int> m_answers;
    QMap<int, QString> m_grabNames;
    int m_seen = 0;
    QTimer m_poll;
    QPointer<QWidget> m_last;
};

#endif // BOXANSWER_H
