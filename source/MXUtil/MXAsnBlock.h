#ifndef MXASNBLOCK_H
#define MXASNBLOCK_H

#include "MXUtil_global.h"
#include "MXAsnTree.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

// A Qt view of one node of an ASN.1 tree.  Blocks mirror the tree: each
// lists the blocks of its node's children, which are its Qt children.  A
// block never owns its node; the MXAsn at the root owns the whole tree.
class MXUTIL_EXPORT MXAsnBlock : public QObject
{
    Q_OBJECT
public:
    explicit MXAsnBlock(QObject *parent = nullptr);
    ~MXAsnBlock() override;

    // Mirrors the node and everything below it; false (with a message on
    // standard output) when a constructed node lists more than
    // kMaxChildren children, which no certificate comes near.
    bool load(stAMXSN_BLOCK_HEADER *header);
    static const int kMaxChildren = 65536;
    stAMXSN_BLOCK_HEADER *header() const { return m_node; }

    Q_INVOKABLE void dump(int level);
    Q_INVOKABLE void dump() { dump(0); }
    Q_INVOKABLE int type() const;
    Q_INVOKABLE bool checkTag(int type) const;
    Q_INVOKABLE MXAsnBlock *getChild(int index, int checkTag);
    Q_INVOKABLE MXAsnBlock *getChild(int index) { return getChild(index, 0); }
    Q_INVOKABLE int getChildCount() const { return m_children.count(); }
    Q_INVOKABLE MXAsnBlock *addSample(int tagType);
    Q_INVOKABLE MXAsnBlock *addStruct(int tagType);
    Q_INVOKABLE bool remove(int index);
    Q_INVOKABLE QByteArray build() const;
    Q_INVOKABLE void update();
    Q_INVOKABLE bool setData(QByteArray data);
    Q_INVOKABLE bool addBlock(QByteArray data);
    Q_INVOKABLE QString toString() const;
    Q_INVOKABLE int toInt() const;
    Q_INVOKABLE QByteArray toByteArray() const;
    Q_INVOKABLE QDateTime toDateTime() const;
    Q_INVOKABLE QDateTime convertDateTime(QByteArray text);

    operator QString() const { return toString(); }
    operator QByteArray() const { return toByteArray(); }
    operator int() const { return toInt(); }
    operator QDateTime() const { return toDateTime(); }

    QString print() const;
    QString printData() const;

    // The instant of a UTCTime (tag 23) or GeneralizedTime (tag 24) text,
    // zone included, as a UTC date-time; invalid when the text is no time.
    static QDateTime instantFromTimeText(int tag, const QByteArray &text);

protected:
    void clearChildren();

    stAMXSN_BLOCK_HEADER *m_node = nullptr;
    QList<MXAsnBlock *> m_children;
};

#endif // MXASNBLOCK_H
