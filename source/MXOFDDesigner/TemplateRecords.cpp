/*
 * Turns the texts of a template's field records into DOM documents in one pass and gives up on the
 * whole set at the first broken limit. Control runs from the number of records through each text's
 * share of the total, its depth and its parse to a search over the parsed groups. The list reaches
 * the result only after the last check, so a refused result carries no records. The refusal and
 * the position kept with it are later turned into a log line or a text for the user.
 */
#include "TemplateRecords.h"

#include "FieldGroupRecord.h"

#include <QHash>
#include <QVector>
#include <QXmlStreamReader>

namespace {

// How deep the text nests its elements, counted without building anything
// (the stream reader keeps a stack of names, not a call per level); -1 when
// it is no well-formed XML.  Counting stops past `limit`.
int nestingDepth(const QString &text, int limit)
{
    QXmlStreamReader reader(text);
    int depth = 0;
    int deepest = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            deepest = qMax(deepest, ++depth);
            // With a limit of 32 the count stops at the 33rd level and returns 33. The rest of the
            // text is not looked at, so a record that is too deep and also malformed further on
            // counts as too deep.
            if (deepest > limit)
                return deepest;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return reader.hasError() ? -1 : deepest;
}

} // namespace

bool TemplateRecords::parse(const QString &text, QDomDocument *doc, bool *tooDeep)
{
    if (tooDeep)
        *tooDeep = false;
    // The depth is measured before setContent() runs, because building the tree is the step that
    // must not meet a deeper text.
    const int depth = nestingDepth(text, maxDepth);
    if (depth > maxDepth) {
        if (tooDeep)
            *tooDeep = true;
        return false;
    }
    // Malformed text gives -1 and ends here as a plain false with *tooDeep still false, which is
    // how read() tells a null slot from a refusal.
    return depth > 0 && doc->setContent(text);
}

// Walks from group to group along the named IDs with a path kept on the heap, so a long chain of
// groups costs no call stack. The walk works with positions in `groups`; only the return value is
// translated back to a record index.
int TemplateRecords::findGroupLoop(const QList<QDomDocument> &records)
{
    // The groups, and which of them answer to an ID.
    QVector<int> groups;
    QVector<QList<int>> named;
    // Several groups may carry the same ID, and a name then leads to each of them. An ID that
    // belongs to no group finds an empty list and is passed over.
    QHash<int, QVector<int>> byId;
    for (int i = 0; i < records.size(); ++i) {
        const QDomElement root = records.at(i).documentElement();
        // A record that did not parse has a null root with an empty tag name, so it is skipped
        // here as well.
        if (root.tagName() != QLatin1String("Group"))
            continue;
        const FieldGroupRecord group = FieldGroupRecord::read(root, 1);
        // The size before the append is the position this group is about to take, so this line has
        // to stay ahead of groups.append().
        byId[group.id].append(groups.size());
        groups.append(i);
        named.append(group.childIds);
    }
    // Depth first without recursion: 0 not seen, 1 on the way, 2 done.
    QVector<char> state(groups.size(), 0);
    struct Step
    {
        int group;
        int child;     // next index into its named IDs
        int candidate; // next index into the groups of that ID
    };
    QVector<Step> path;
    for (int start = 0; start < groups.size(); ++start) {
        if (state.at(start))
            continue;
        state[start] = 1;
        path.append({start, 0, 0});
        while (!path.isEmpty()) {
            // This reference points into `path` and may dangle once path.append() below has grown
            // the vector. That is why step.candidate is advanced before the append and `step` is
            // not used after it.
            Step &step = path.last();
            const QList<int> &ids = named.at(step.group);
            if (step.child >= ids.size()) {
                // All names of this group have been followed without meeting a loop, so later
                // walks need not enter it again.
                state[step.group] = 2;
                path.removeLast();
                continue;
            }
            const QVector<int> candidates = byId.value(ids.at(step.child));
            if (step.candidate >= candidates.size()) {
                ++step.child;
                step.candidate = 0;
                continue;
            }
            const int next = candidates.at(step.candidate++);
            // Meeting a group still on the way closes a loop. If record 0 has ID 5 and names 6,
            // and record 1 has ID 6 and names 5, the walk goes 0, 1 and back to 0, whose state is
            // 1, and returns 0.
            if (state.at(next) == 1)
                return groups.at(next);
            // A group in state 2 is left alone: two groups naming the same third one is sharing,
            // not a loop.
            if (state.at(next) == 0) {
                state[next] = 1;
                path.append({next, 0, 0});
            }
        }
    }
    return -1;
}

TemplateRecords TemplateRecords::read(const QStringList &texts)
{
    return read(texts.size(), [&texts](int i) { return texts.at(i); });
}

TemplateRecords TemplateRecords::read(int count, const std::function<QString(int)> &textOf)
{
    TemplateRecords result;
    if (count > maxFields) {
        result.refusal = TooManyFields;
        result.where = count;
        return result;
    }
    QList<QDomDocument> records;
    records.reserve(count);
    qint64 text = 0;
    for (int i = 0; i < count; ++i) {
        const QString record = textOf(i);
        text += record.size();
        // The sum is tested before the record is parsed. Exactly 16777216 characters still pass;
        // one more refuses the template.
        if (text > maxRecordText) {
            result.refusal = TooMuchText;
            result.where = i;
            return result;
        }
        QDomDocument doc;
        bool tooDeep = false;
        // A failed parse may have left something in `doc`, so it is replaced by a null document to
        // keep the list in step with the record numbers.
        if (!parse(record, &doc, &tooDeep))
            doc = QDomDocument();
        if (tooDeep) {
            result.refusal = NestedTooDeep;
            result.where = i;
            return result;
        }
        records.append(doc);
    }
    // This has to wait for all records, since a group may name one that comes later.
    const int loop = findGroupLoop(records);
    if (loop >= 0) {
        result.refusal = GroupLoop;
        result.where = loop;
        return result;
    }
    result.records = records;
    return result;
}

QString TemplateRecords::reason(const QString &templateName) const
{
    switch (refusal) {
    case TooManyFields:
        return QStringLiteral("%1: the template holds %2 fields, more than the %3 a template may hold")
            .arg(templateName)
            .arg(where)
            .arg(maxFields);
    // `where` counts records from 0 and is shown from 1, so record 0 reads as 1. For TooManyFields
    // it is a count and is printed unchanged.
    case NestedTooDeep:
        return QStringLiteral("%1: field record %2 nests deeper than %3 levels").arg(templateName).arg(where + 1).arg(maxDepth);
    case GroupLoop:
        return QStringLiteral("%1: the groups of field record %2 name each other in a loop").arg(templateName).arg(where + 1);
    case TooMuchText:
        return QStringLiteral("%1: with field record %2 the records hold more than the %3 characters of text a template may hold")
            .arg(templateName)
            .arg(where + 1)
            .arg(maxRecordText);
    case Read:
        break;
    }
    return QString();
}

QString TemplateRecords::message(const QString &templateName) const
{
    switch (refusal) {
    case TooManyFields:
        return QStringLiteral("模板“%1”有 %2 个域，超过了模板最多可有的 %3 个域，模板的域未打开。")
            .arg(templateName)
            .arg(where)
            .arg(maxFields);
    case NestedTooDeep:
        return QStringLiteral("模板“%1”的第 %2 个域记录嵌套超过 %3 层，模板的域未打开。")
            .arg(templateName)
            .arg(where + 1)
            .arg(maxDepth);
    case GroupLoop:
        return QStringLiteral("模板“%1”的第 %2 个域记录所在的组合互相引用成环，模板的域未打开。")
            .arg(templateName)
            .arg(where + 1);
    case TooMuchText:
        return QStringLiteral("模板“%1”的域记录共有超过 %2 个字符的文字，超过了模板最多可有的文字，模板的域未打开。")
            .arg(templateName)
            .arg(maxRecordText);
    case Read:
        break;
    }
    return QString();
}
