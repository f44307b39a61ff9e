// Templates a hostile hand makes: a two-page OFD book with the template
// mark and a form store of the given records, written straight into the
// package (so no limit of the engine's own writer applies), the table of
// such templates that the designer and the generator must both refuse (or
// read), and a watchdog that turns a hang into a failure.
#ifndef HOSTILETEMPLATE_H
#define HOSTILETEMPLATE_H

#include "mirvextest.h"
#include "ofdbook.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace HostileTemplate {

inline QByteArray textBox(int id)
{
    return QStringLiteral("<TextBox ID=\"%1\" DataRef=\"d%1\" Boundary=\"%2 %3 20.0000 5.0000\" Page=\"1\"/>")
        .arg(id)
        .arg(10 + (id % 8) * 24)
        .arg(10 + (id / 8) % 50 * 5)
        .toUtf8();
}

inline QByteArray group(int id, const QByteArray &childNode)
{
    return "<Group ID=\"" + QByteArray::number(id) + "\" Boundary=\"0 0 50 50\" ChildNode=\"" + childNode + "\"/>";
}

// A text box carrying `bytes` of text in an attribute no field shows (the
// bound is on what is read, not on what is drawn).
inline QByteArray bulkyTextBox(int id, int bytes)
{
    return textBox(id).replace("/>", " Note=\"" + QByteArray(bytes, 'w') + "\"/>");
}

inline QList<QByteArray> bulkyTextBoxes(int count, int bytes)
{
    QList<QByteArray> records;
    for (int i = 1; i <= count; ++i)
        records << bulkyTextBox(i, bytes);
    return records;
}

// A text box with `depth` levels of elements inside it.
inline QByteArray nestedRecord(int depth)
{
    return textBox(1).replace("/>", ">") + QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth)
        + "</TextBox>";
}

// The package of a template holding `records` (in order) on form page 1;
// deflated, records that share one buffer are compressed once.
inline QByteArray package(const QList<QByteArray> &records, bool deflated = false)
{
    QList<QPair<QString, QByteArray>> files;
    files.append({QStringLiteral("Doc_0/Extensions.xml"),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Extensions xmlns:ofd=\"http://www.ofdspec.org/2016\">"
                  "<ofd:Extension AppName=\"Mirvex.Template\" AppVersion=\"1.0\">"
                  "<ofd:ExtendData>Forms/Forms.xml</ofd:ExtendData></ofd:Extension></ofd:Extensions>"});
    QByteArray list;
    for (int i = 0; i < records.size(); ++i) {
        const QByteArray name = "Field_" + QByteArray::number(i + 1) + ".xml";
        list += "<Field BaseLoc=\"" + name + "\"/>";
        files.append({QStringLiteral("Doc_0/Forms/") + QString::fromLatin1(name), records.at(i)});
    }
    files.append({QStringLiteral("Doc_0/Forms/Forms.xml"),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Forms Version=\"1\"><FormPage Index=\"1\">" + list
                      + "</FormPage></Forms>"});
    return MirvexTest::makeOfdBook(2, false, "<ofd:Extensions>Extensions.xml</ofd:Extensions>", files,
        QByteArrayLiteral("0 0 210 297"), deflated);
}

inline bool write(const QString &path, const QList<QByteArray> &records, bool deflated = false)
{
    return MirvexTest::writeFile(path, package(records, deflated));
}

inline QList<QByteArray> textBoxes(int count, int firstId = 1)
{
    QList<QByteArray> records;
    for (int i = 0; i < count; ++i)
        records << textBox(firstId + i);
    return records;
}

struct Case
{
    const char *name;
    QList<QByteArray> records;
    QString logged;   // in the generator's error output ("" when read)
    QString told;     // in the designer's message
    int fields;       // the designer's fields when read
};

// Each refused template, and templates at the edge that must be read.
inline QList<Case> cases()
{
    QList<Case> table;
    table.append({"record nested a million deep", {nestedRecord(1000000)},
                  QStringLiteral("field record 1 nests deeper than 32 levels"), QStringLiteral("嵌套超过 32 层"), 0});
    table.append({"record nested 33 deep after a sound one", {textBox(7), nestedRecord(32)},
                  QStringLiteral("field record 2 nests deeper than 32 levels"), QStringLiteral("第 2 个域记录"), 0});
    table.append({"group naming itself", {textBox(1), group(2, "1;2")},
                  QStringLiteral("field record 2 name each other in a loop"), QStringLiteral("成环"), 0});
    table.append({"two groups naming each other", {textBox(1), group(2, "3"), group(3, "2;1")},
                  QStringLiteral("name each other in a loop"), QStringLiteral("成环"), 0});
    QList<QByteArray> ring = textBoxes(3, 100);
    for (int id = 1; id <= 300; ++id)
        ring << group(id, QByteArray::number(id % 300 + 1));
    table.append({"ring of 300 groups", ring, QStringLiteral("name each other in a loop"), QStringLiteral("成环"), 0});
    table.append({"5,001 fields", textBoxes(5001), QStringLiteral("holds 5001 fields, more than the 5000"),
                  QStringLiteral("有 5001 个域"), 0});
    // The text of the records is bounded as their number is: records of
    // 500 KB pass the 16 Mi characters with the 33rd.
    table.append({"33 records of 500 KB", bulkyTextBoxes(33, 500 * 1024),
                  QStringLiteral("with field record 33 the records hold more than the 16777216 characters"),
                  QStringLiteral("超过 16777216 个字符的文字"), 0});
    // Read: nesting to the limit, a long chain of groups without a loop
    // (groups never take groups: each keeps its text box only), many
    // fields within the limit.
    table.append({"record nested 31 deep", {nestedRecord(31)}, QString(), QString(), 1});
    QList<QByteArray> chain;
    for (int id = 1; id <= 500; ++id)
        chain << textBox(10000 + id) << group(id, QByteArray::number(id + 1) + ";" + QByteArray::number(10000 + id));
    table.append({"chain of 500 groups", chain, QString(), QString(), 1000});
    table.append({"2,000 fields", textBoxes(2000), QString(), QString(), 2000});
    table.append({"32 records of 500 KB", bulkyTextBoxes(32, 500 * 1024), QString(), QString(), 32});
    return table;
}

// Aborts the process when it is not gone within `seconds`: a test that
// would hang fails instead of blocking the run.
class Watchdog
{
public:
    Watchdog(int seconds, const char *what)
        : m_thread([this, seconds, what]() {
              std::unique_lock<std::mutex> lock(m_lock);
              if (!m_done.wait_for(lock, std::chrono::seconds(seconds), [this]() { return m_finished; })) {
                  std::fprintf(stderr, "watchdog: %s still runs after %d s\n", what, seconds);
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

} // namespace HostileTemplate

#endif // HOSTILETEMPLATE_H
