// The field records of a template's form page read as a whole, bounded:
// the designer's canvas, the appearance it saves and the generator of
// filled documents all read a template through here.
//
// A template comes from anywhere, so reading it is limited:
// - at most maxFields records: a template holds a form's fields (real ones
//   a few hundred); past that the window would spend minutes making fields
//   no one can work with;
// - the records' text together is at most maxRecordText characters: a
//   record holds a field's settings, its default value and at most a
//   picture; a template of a thousand records of half a megabyte each took
//   the generator a gigabyte and the designer forty seconds;
// - a record nests its elements at most maxDepth deep (the designer writes
//   three: the field, "Layouts", "Layout"); the XML library's reader and
//   its tree recurse once per level and run out of stack on a record of a
//   few hundred thousand levels;
// - groups name their members by ID ("ChildNode"); following those names
//   from group to group never comes back to a group on the way (a group
//   naming itself, or two naming each other).  Each group is visited once.
// A template that breaks a limit is refused whole (`refusal` says why): its
// records are not read, and the document stays a plain document.  A single
// record that does not parse is no refusal: it keeps a null slot.
#ifndef TEMPLATERECORDS_H
#define TEMPLATERECORDS_H

#include <QDomDocument>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TemplateRecords
{
public:
    static constexpr int maxFields = 5000;
    static constexpr int maxDepth = 32;
    static constexpr qint64 maxRecordText = 16 * 1024 * 1024;

    enum Refusal { Read = 0, TooManyFields, NestedTooDeep, GroupLoop, TooMuchText };

    // One parsed record per text, in order; a null document for a text
    // that does not parse.  Empty when refused.
    QList<QDomDocument> records;
    Refusal refusal = Read;
    // The record (from 0) that nests too deep, whose group starts the
    // loop or whose text passes maxRecordText; the number of records for
    // TooManyFields.
    int where = -1;

    // Reads `count` records, record i's text from textOf(i); past the
    // field limit no text is asked for, and none after the record whose
    // text passes the text limit.
    static TemplateRecords read(int count, const std::function<QString(int)> &textOf);
    static TemplateRecords read(const QStringList &texts);
    // One record parsed when it nests at most maxDepth deep; false (and
    // *tooDeep) otherwise, false when it does not parse.
    static bool parse(const QString &text, QDomDocument *doc, bool *tooDeep = nullptr);

    bool isRefused() const { return refusal != Read; }
    // Why the template is refused, for a log or a program's error output
    // (English), and for the user (Chinese), naming the template.
    QString reason(const QString &templateName) const;
    QString message(const QString &templateName) const;

private:
    // The record that starts a loop of groups, or -1.
    static int findGroupLoop(const QList<QDomDocument> &records);
};

#endif // TEMPLATERECORDS_H
