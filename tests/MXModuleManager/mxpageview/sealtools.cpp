/*
 * Connects the seal buttons, the file chooser and scripted gestures to the page view. A seal
 * enters through loadSeal, which has SealFile fill a new record, keeps it in m_record and passes
 * it to the view; pickTool then switches the view to a seal tool. While m_record is null, pickTool
 * opens the chooser instead and play refuses the gesture. Outcomes go through report to both the
 * status line and the caller's say function.
 */
#include "sealtools.h"

#include "gestures.h"

#include "MXDocSignatureManager.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

SealTools::SealTools(MXDocViewScene *view, MXDocument *doc, QButtonGroup *tools, QHBoxLayout *row,
                     std::function<void(const QString &)> say)
    : QObject(view), m_view(view), m_doc(doc), m_tools(tools), m_say(std::move(say)),
      m_file(QCoreApplication::applicationDirPath())
{
    QWidget *bar = row->parentWidget();
    // The button ids double as the view's tool numbers: pickTool uses the same 4 or 6 for the
    // group and for setTool.
    for (const auto &entry : {qMakePair(QStringLiteral("印章"), 4), qMakePair(QStringLiteral("骑缝章"), 6)}) {
        auto *button = new QToolButton(bar);
        button->setText(entry.first);
        button->setCheckable(true);
        tools->addButton(button, entry.second);
        row->addWidget(button);
    }
    auto *fromFile = new QPushButton(QStringLiteral("从文件选择印章…"), bar);
    fromFile->setObjectName(QStringLiteral("sealFromFile"));
    connect(fromFile, &QPushButton::clicked, this, [this]() { chooseSeal(4); });
    row->addWidget(fromFile);
    auto *repeat = new QToolButton(bar);
    repeat->setText(QStringLiteral("连续盖章"));
    repeat->setCheckable(true);
    // Without a record the toggle only changes the button; applySeal reads the button's state once
    // a seal is loaded.
    connect(repeat, &QToolButton::toggled, this, [this]() {
        if (m_record)
            applySeal();
    });
    row->addWidget(repeat);
    m_repeat = repeat;
    // The seal messages go to a line of their own (see statusLine()).
    m_status = new QLabel;
    m_status->setContentsMargins(6, 2, 6, 2);

    // The view is given tool 0 directly, so it leaves the seal tool even if the group has no
    // button 0.
    connect(view, &MXDocViewScene::SignFinished, this, [this]() {
        if (QAbstractButton *hand = m_tools->button(0))
            hand->setChecked(true);
        m_view->setTool(0);
        m_say(QStringLiteral("sign finished"));
    });
    // A document without a signature manager simply gets no sealed or refused messages.
    if (MXDocSignatureManager *seals = doc->getSignatureManager()) {
        connect(seals, &MXDocSignatureManager::addSignatureSuccess, this,
                [this](const QString &name) { report(QStringLiteral("sealed %1").arg(name)); });
        connect(seals, &MXDocSignatureManager::addSignatureFail, this,
                [this](const QString &why) { report(QStringLiteral("seal refused: %1").arg(why)); });
    }
}

void SealTools::report(const QString &line)
{
    m_status->setText(line);
    m_say(line);
}

// SealFile calls this from its PIN loop. With a PIN in the environment the first call hands it
// over; if it was wrong, the second call returns false and the load fails.
bool SealTools::askPin(bool retry, QByteArray *pin)
{
    // A script's wrong PIN ends the load: there may be nobody to ask.
    if (retry && m_pinFromEnvironment)
        return false;
    // A script hands the PIN over once through the environment; it is not
    // left there for anything this process starts.
    if (qEnvironmentVariableIsSet("MIRVEX_SEAL_PIN")) {
        *pin = qgetenv("MIRVEX_SEAL_PIN");
        qunsetenv("MIRVEX_SEAL_PIN");
        m_pinFromEnvironment = true;
        return true;
    }
    // ok tells a cancelled dialog from an empty entry. The empty entry is returned as a PIN, which
    // the loop then treats as wrong.
    bool ok = false;
    const QString text = QInputDialog::getText(
        m_view->window(), QStringLiteral("印章 PIN 码"),
        retry ? QStringLiteral("PIN 码错误，请重新输入印章库的 PIN 码：") : QStringLiteral("请输入印章库的 PIN 码："),
        QLineEdit::Password, QString(), &ok);
    if (!ok)
        return false;
    *pin = text.toUtf8();
    return true;
}

bool SealTools::loadSeal(const QString &path)
{
    // The load works on a new record, so a failure leaves m_record and the view with the seal they
    // had.
    auto record = std::make_unique<stCrossSignature>();
    // Cleared for each load; otherwise a later load from the dialog would give up after its first
    // wrong PIN.
    m_pinFromEnvironment = false;
    QString why;
    if (!m_file.load(path, [this](bool retry, QByteArray *pin) { return askPin(retry, pin); }, record.get(), &why)) {
        report(QStringLiteral("cannot load seal: %1").arg(why));
        return false;
    }
    m_record = std::move(record);
    applySeal();
    report(QStringLiteral("seal %1, %2 x %3 mm")
               .arg(m_file.sealName())
               .arg(double(m_record->width))
               .arg(double(m_record->height)));
    return true;
}

void SealTools::applySeal()
{
    // Needs a loaded record. The mode is read from the button each time, so a seal loaded after
    // the toggle also gets it.
    m_record->positionMode = m_repeat->isChecked() ? SIGN_POSITION_REPEATED : SIGN_POSITION_ONCE;
    // The view keeps a copy of its own.
    m_view->setSimpleSign(m_record.get());
}

void SealTools::setRepeat(bool repeat)
{
    // A change of state emits toggled, which applies a loaded seal again with the new mode.
    m_repeat->setChecked(repeat);
}

bool SealTools::chooseSeal(int tool)
{
    // A successful load leaves its store in this variable, so the next chooser opens there.
    QString start = qEnvironmentVariable("MIRVEX_SEAL_STORE");
    if (start.isEmpty())
        start = QDir::homePath() + QStringLiteral("/.config/Mirvex/seals");
    const QString path = QFileDialog::getOpenFileName(m_view->window(), QStringLiteral("选择印章文件"), start,
                                                      QStringLiteral("印章文件 (seal.esl);;所有文件 (*)"));
    if (path.isEmpty() || !loadSeal(path)) {
        // With no seal at all the hand comes back, as a seal button may already be checked. With
        // an earlier seal the current tool stays.
        if (!m_record && m_tools->button(0)) {
            m_tools->button(0)->setChecked(true);
            m_view->setTool(0);
        }
        return false;
    }
    // m_record is set by now, so pickTool goes on to the tool and does not open the chooser again.
    pickTool(tool);
    return true;
}

void SealTools::pickTool(int tool)
{
    if (!m_record) {
        chooseSeal(tool);
        return;
    }
    if (QAbstractButton *button = m_tools->button(tool))
        button->setChecked(true);
    m_view->setTool(tool);
    m_say(QStringLiteral("tool %1").arg(tool));
}

bool SealTools::play(const QString &gesture, QPoint *pointer)
{
    // For "seal: a; b" the head is "seal" and the steps are a and b. True means the gesture was of
    // this kind, even when a step was unknown.
    const QString head = gesture.section(QLatin1Char(':'), 0, 0).trimmed();
    if (head != QLatin1String("seal") && head != QLatin1String("cross"))
        return false;
    // Tested before pickTool, which would otherwise open a file dialog in the middle of a script.
    if (!m_record) {
        report(QStringLiteral("no seal loaded for %1").arg(head));
        return true;
    }
    pickTool(head == QLatin1String("seal") ? 4 : 6);
    for (const QString &step : gesture.section(QLatin1Char(':'), 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!Gestures::mouseStep(m_view, step.trimmed(), pointer))
            report(QStringLiteral("unknown step: %1").arg(step.trimmed()));
        // Lets events queued by one step be handled before the next one is played.
        QCoreApplication::processEvents();
    }
    return true;
}
