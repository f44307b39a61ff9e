// Pages laid out as receipts and certificates lay out their text, each with
// the text a person reads off it: a table cell wrapped around its row, a
// vertical label, two runs printed over each other, panels side by side,
// neighbouring cells.  The engine's test and the text manager's test read
// the same pages, so that the model and the window agree.
//
// Every piece of text is its own TextObject in 5 mm 宋体 (ideographs 5 mm
// wide, digits about half) on a 100 x 100 mm page; objects are written in
// an order unrelated to the page, as OFD writers do.
#ifndef READINGORDER_H
#define READINGORDER_H

#include "textdocs.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

namespace MirvexTest {

struct PlacedText {
    double x, y; // the baseline's start, in millimetres
    QString text;
    QString code {}; // further TextCode attributes ("DeltaY=...")
};

// A one-page OFD package holding the pieces, the first piece ID 100.
inline QByteArray ofdPlacedText(const QList<PlacedText> &pieces)
{
    QString units;
    int id = 100;
    for (const PlacedText &p : pieces)
        units += QStringLiteral("<ofd:TextObject ID=\"%1\" Boundary=\"0 0 100 100\" Font=\"1\" Size=\"5\">"
                                "<ofd:TextCode X=\"%2\" Y=\"%3\" %4>%5</ofd:TextCode></ofd:TextObject>")
                     .arg(id++)
                     .arg(p.x)
                     .arg(p.y)
                     .arg(p.code, p.text.toHtmlEscaped());
    return ofdUnitPages({{2, units}}, id);
}

struct ReadingOrderCase {
    const char *name;
    QList<PlacedText> pieces;
    QString text; // as read: a space or a line break where the page has one
};

inline QList<ReadingOrderCase> readingOrderCases()
{
    return {
        // The account number wraps in its cell; the row's other cells sit
        // half way between its two lines.
        {"a cell wrapped around its row reads whole, in its place",
         {{30, 32, "1234567"}, {60, 29, "户名"}, {30, 26, "6222021001"}, {75, 29, "张三"}, {10, 29, "账号"}},
         QStringLiteral("账号 62220210011234567 户名 张三")},
        {"two cells wrapped in one row each read whole",
         {{10, 29, "地址"}, {25, 26, "北京市"}, {25, 32, "海淀区"}, {45, 29, "开户行"}, {62, 26, "工商银行"},
          {62, 32, "北京分行"}},
         QStringLiteral("地址 北京市海淀区 开户行 工商银行北京分行")},
        {"a cell's lines a row apart are rows, not a wrapped cell",
         {{10, 29, "账号"}, {30, 20, "6222"}, {30, 38, "1234"}},
         QStringLiteral("6222\n账号\n1234")},
        // One character above the other, the next column's lines beside.
        {"a vertical label reads as one line before its column",
         {{25, 36, "第二行内容"}, {10, 30, "备"}, {25, 30, "第一行内容"}, {10, 36, "注"}},
         QStringLiteral("备注\n第一行内容\n第二行内容")},
        // An invoice's buyer box: one object stacks its three characters
        // over four rows, close to the rows' labels.
        {"a label one object stacks over several rows reads as one line",
         {{17, 30, "名称：甲"}, {17, 36, "税号：乙"}, {10, 30, "购买方", "DeltaY=\"10 10\""}, {17, 42, "地址：丙"},
          {17, 48, "账号：丁"}},
         QStringLiteral("购买方\n名称：甲\n税号：乙\n地址：丙\n账号：丁")},
        {"single characters of a column far apart stay in their rows",
         {{10, 30, "是"}, {25, 30, "第一项"}, {10, 45, "否"}, {25, 45, "第二项"}},
         QStringLiteral("是 第一项\n否 第二项")},
        // Labels spread out to their cells' width, two sizes apart: their
        // first characters stand in a column, each on its own row.
        {"spread labels two sizes apart stay in their rows",
         {{5, 20, "地理位置", "DeltaX=\"10 10 10\""}, {50, 20, "云南省"}, {5, 30.5, "图幅编号", "DeltaX=\"10 10 10\""},
          {50, 30.5, "一二三"}, {5, 41, "勘查面积", "DeltaX=\"10 10 10\""}, {50, 41, "一点五"}},
         QStringLiteral("地 理 位 置 云南省\n图 幅 编 号 一二三\n勘 查 面 积 一点五")},
        {"digits stacked at one x are a ruler, not a label",
         {{10, 30, "1"}, {25, 30, "第一行"}, {10, 36, "2"}, {25, 36, "第二行"}},
         QStringLiteral("1 第一行\n2 第二行")},
        // A label printed over another, two characters off.
        {"runs printed over each other read run by run",
         {{12, 30, "一二三四"}, {10, 30, "甲乙丙丁"}},
         QStringLiteral("甲乙丙丁 一二三四")},
        {"one mark over a box is not a second run",
         {{10, 30, "甲乙丙丁"}, {15, 30, "〇"}},
         QStringLiteral("甲乙〇丙丁")},
        // A title block left, a table right, a wide clear gap between.
        {"panels side by side read panel by panel",
         {{50, 17, "项目"}, {70, 17, "金额"}, {5, 21, "收款凭证"}, {50, 25, "运费"}, {70, 25, "100"},
          {5, 31, "回单联"}, {50, 36, "合计"}, {70, 36, "100"}},
         QStringLiteral("收款凭证\n回单联\n项目 金额\n运费 100\n合计 100")},
        {"a form whose values sit a little lower stays row by row",
         {{5, 20, "姓名"}, {50, 22, "张三"}, {5, 30, "编号"}, {50, 32, "95445"}, {5, 40, "日期"},
          {50, 42, "2024"}},
         QStringLiteral("姓名\n张三\n编号\n95445\n日期\n2024")},
        {"a table whose columns are far apart stays row by row",
         {{5, 20, "品名"}, {60, 20, "数量"}, {5, 28, "纸张"}, {60, 28, "12"}, {5, 36, "墨盒"}, {60, 36, "3"}},
         QStringLiteral("品名 数量\n纸张 12\n墨盒 3")},
        {"neighbouring cells on one baseline stay apart",
         {{10, 30, "单价"}, {22, 30, "12.00"}, {37, 30, "数量"}},
         QStringLiteral("单价 12.00 数量")},
    };
}

} // namespace MirvexTest

Q_DECLARE_METATYPE(MirvexTest::PlacedText)

#endif // READINGORDER_H
