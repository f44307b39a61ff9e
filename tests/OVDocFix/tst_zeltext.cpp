// The page-text model: reading order of OFD text written in any order
// (templates and page content merged, gaps read as spaces), where each
// glyph comes from, and the document's cache of page texts keyed by page
// identity (page edits, closing, its budget, display changes, a download
// that completes into another revision).
#include "ofdtexttest.h"
#include "readingorder.h"
#include "textdocs.h"

#include <QtTest>

using namespace OfdTest;
using namespace OfdTextTest;

namespace {

QString textObject(int id, double x, double y, const QString &text)
{
    return QString("<ofd:TextObject ID=\"%1\" Boundary=\"0 0 100 100\" Font=\"1\" Size=\"5\">"
                   "<ofd:TextCode X=\"%2\" Y=\"%3\">%4</ofd:TextCode></ofd:TextObject>")
        .arg(id)
        .arg(x)
        .arg(y)
        .arg(text);
}

// A piece of a real form: its own TextObject of 3.5 mm characters placed
// as form writers place them, the box's top at `top` (mm), ideographs
// 3.5 mm apart and other characters 1.75 mm.  With `wrapAt`, the text goes
// on every `wrapAt` characters one line `wrapStep` lower, back where it
// started, as writers wrap a cell within one TextCode.
struct FormText {
    double x, top;
    QString text;
    double size = 3.5;
    int wrapAt = 0;
    double wrapStep = 0;
};

// An invoice's seller box: its vertical label and its first `rows` rows
// (at most four), each a caption and its value, as the real page sets them.
QList<FormText> sellerBox(int rows)
{
    const QList<FormText> all = {{13.52, 104.96, "名称：", 3.175},
                                 {36.0, 104.9125, "某某科技有限公司", 3.175},
                                 {13.52, 109.84, "纳税人识别号：", 3.175},
                                 {36.0, 109.0834, "91500000000000000X", 4.2333},
                                 {13.52, 114.3275, "地址、电话：", 3.175},
                                 {36.0, 114.4625, "某某市某某区某某路1号", 3.175},
                                 {13.52, 119.015, "开户行及账号：", 3.175},
                                 {36.0, 119.7625, "某某银行0000000000000000", 3.175}};
    return QList<FormText>{{6.85, 106.275, "销售方", 3.175, 1, 6.35}} + all.mid(0, 2 * rows);
}

// An A4 page of the pieces.
QByteArray formPage(const QList<FormText> &pieces)
{
    QString units;
    int id = 100;
    for (const FormText &p : pieces) {
        QStringList advances, drops;
        const QVector<uint> chars = p.text.toUcs4();
        double x = 0;
        for (int i = 0; i + 1 < chars.size(); i++) {
            const bool wrap = p.wrapAt && (i + 1) % p.wrapAt == 0;
            const double advance = wrap ? -x : chars[i] < 0x2e80 ? p.size / 2 : p.size;
            advances << QString::number(advance);
            drops << QString::number(wrap ? p.wrapStep : 0);
            x += advance;
        }
        const QString deltaY = p.wrapAt ? QString(" DeltaY=\"%1\"").arg(drops.join(' ')) : QString();
        const int lines = p.wrapAt ? (chars.size() - 1) / p.wrapAt : 0;
        units += QString("<ofd:TextObject ID=\"%1\" Boundary=\"%2 %3 150 %4\" Font=\"1\" Size=\"%5\">"
                         "<ofd:TextCode X=\"0\" Y=\"%5\" DeltaX=\"%6\"%7>%8</ofd:TextCode></ofd:TextObject>")
                     .arg(id++)
                     .arg(p.x)
                     .arg(p.top)
                     .arg(p.size * 1.4 + lines * p.wrapStep)
                     .arg(p.size)
                     .arg(advances.join(' '), deltaY, p.text.toHtmlEscaped());
    }
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    zip.add("Doc_0/Document.xml", documentXml("0 0 210 297", 1));
    zip.add("Doc_0/DocumentRes.xml", resXml(fonts()));
    zip.add("Doc_0/Pages/Page_0/Content.xml", pageXml(QString("<ofd:Layer ID=\"2\">%1</ofd:Layer>").arg(units)));
    return zip.bytes();
}

// A goods table whose unit column holds one character per row, rows
// `step` font sizes apart.
QList<FormText> unitColumn(double step)
{
    QList<FormText> pieces = {{20, 26.5, "名称"}, {70, 26.5, "单位"}, {100, 26.5, "数量"}, {130, 26.5, "金额"}};
    const char *rows[][4] = {{"办公椅", "把", "2", "100.00"}, {"打印机", "台", "3", "200.00"},
                             {"文件柜", "个", "4", "300.00"}, {"茶具", "套", "5", "400.00"},
                             {"纸箱", "箱", "6", "500.00"}};
    for (int r = 0; r < 5; r++) {
        const double top = 26.5 + (r + 1) * step * 3.5;
        for (int c = 0; c < 4; c++)
            pieces.append({c == 0 ? 20.0 : 40.0 + 30 * c, top, QString::fromUtf8(rows[r][c])});
    }
    return pieces;
}

const char *kUnitRows = "名称 单位 数量 金额\n办公椅 把 2 100.00\n打印机 台 3 200.00\n文件柜 个 4 300.00\n"
                        "茶具 套 5 400.00\n纸箱 箱 6 500.00";

// A payer's box: 付/款/人 stacked at the left, its three rows `gap`
// characters to the right.
QList<FormText> payerBox(double gap)
{
    const double x = 13.5 + gap * 3.5;
    return {{10, 36.5, "付"}, {10, 41.225, "款"}, {10, 45.95, "人"}, {x, 36.5, "户名：上海商务电子有限公司"},
            {x, 41.225, "账号：6226000100010001"}, {x, 45.95, "开户银行：中国光大银行支行"}};
}

// A summary cell wrapped onto two lines around its label, `gap`
// characters from the label; the label spread to its cell's width or not.
QList<FormText> wrappedSummary(double gap, bool spread)
{
    const double x = 17 + gap * 3.5;
    QList<FormText> pieces = {{10, 26.5, "用途"}, {x, 26.5, "货款"}, {x, 36.5, "国网河北招标公司北京联拓恒业科贸有限公司到"},
                              {x, 41.05, "货款"}, {10, 56.5, "备注"}, {x, 56.5, "无"}};
    if (spread)
        pieces << FormText{-0.5, 38.775, "摘"} << FormText{13.5, 38.775, "要"};
    else
        pieces << FormText{10, 38.775, "摘要"};
    return pieces;
}

// A building permit: its title in two large lines and its number on the
// left, a dense table of nine rows on the right.
QList<FormText> permit()
{
    QList<FormText> pieces = {{12, 40, "中华人民共和国", 7}, {12, 52, "建筑工程施工许可证", 7},
                              {12, 66, "编号：410101202312010101"}};
    const char *rows[][2] = {{"建设单位", "某市城市建设投资有限公司"}, {"工程名称", "滨河花园二期"},
                             {"建设地址", "滨河路八号"}, {"建设规模", "十二万平方米"},
                             {"合同价格", "三亿元"}, {"勘察单位", "某勘察院"}, {"设计单位", "某设计院"},
                             {"施工单位", "某建工集团"}, {"监理单位", "某监理公司"}};
    for (int r = 0; r < 9; r++) {
        pieces.append({120, 36 + r * 5.25, QString::fromUtf8(rows[r][0])});
        pieces.append({140, 36 + r * 5.25, QString::fromUtf8(rows[r][1])});
    }
    return pieces;
}

// A goods table whose unit (or yes-no) column stands one character from
// the next column's short numbers or remarks (its columns at `x`), rows
// `step` sizes apart.
QList<FormText> closeColumn(double step, const QVector<QStringList> &rows, const QVector<double> &x)
{
    QList<FormText> pieces;
    for (int r = 0; r < rows.size(); r++)
        for (int c = 0; c < rows[r].size(); c++)
            pieces.append({x[c], 26.5 + r * step * 3.5, rows[r][c]});
    return pieces;
}

QVector<QStringList> goodsRows()
{
    return {{"名称", "单位", "数量", "金额"},
            {"办公椅", "把", "12", "100.00"},
            {"打印机", "台", "30", "200.00"},
            {"文件柜", "个", "45", "300.00"},
            {"投影仪", "套", "16", "400.00"},
            {"矿泉水", "箱", "20", "500.00"}};
}

QString rowsText(const QVector<QStringList> &rows)
{
    QStringList lines;
    for (const QStringList &r : rows)
        lines << r.join(' ');
    return lines.join('\n');
}

// A receipt's payer box: 付/款/人 centred over three rows of a larger label
// and a smaller value, only 款 level with a row (measured on a receipt).
QList<FormText> payerBetweenRows()
{
    return {{14.31, 43.73, "付", 3.69}, {14.31, 47.41, "款", 3.69}, {14.31, 51.13, "人", 3.69},
            {29.89, 39.0, "户名", 3.69}, {43.66, 39.52, "某某贸易有限公司", 3.17},
            {29.89, 47.3, "账号", 3.69}, {43.66, 47.82, "6200000000000001", 3.17},
            {29.89, 55.59, "行名", 3.69}, {43.66, 56.11, "某某银行某某支行", 3.17}};
}

// Two account boxes side by side, each with a six-character label centred
// over its four rows, every character of it between two rows.
QList<FormText> twoAccountBoxes()
{
    QList<FormText> pieces;
    const QString labels[] = {"交易账户信息", "对方账户信息"};
    const char *names[] = {"户名", "账号", "开户行", "日期"};
    const char *values[][4] = {{"某某贸易有限公司", "6200000000000001", "某某银行某某支行", "2024年5月6日"},
                               {"某某科技有限公司", "6200000000000002", "某某银行某某分行", "2024年5月7日"}};
    for (int box = 0; box < 2; box++) {
        const double x = 12 + 88 * box;
        for (int i = 0; i < 6; i++)
            pieces.append({x, 40 + 4 * i - 3.7, labels[box].mid(i, 1), 3.7});
        for (int r = 0; r < 4; r++) {
            pieces.append({x + 10, 38 + 8 * r - 3.7, QString::fromUtf8(names[r]), 3.7});
            pieces.append({x + 23, 38 + 8 * r - 3.2, QString::fromUtf8(values[box][r]), 3.2});
        }
    }
    return pieces;
}

// A note printed one character per line at the right margin, beside
// rows whose baselines meet some of its characters.
QList<FormText> marginNote()
{
    QList<FormText> pieces;
    const QString note = QString::fromUtf8("此联为客户留存的凭证");
    for (int i = 0; i < note.size(); i++)
        pieces.append({201.87, 35.18 + 4 * i - 3.7, note.mid(i, 1), 3.7});
    for (int r = 0; r < 8; r++)
        pieces.append({20, 36.7 + 6 * r - 3.7, QString::fromUtf8("第%1项：内容内容内容%1").arg(r + 1), 3.7});
    return pieces;
}

// A transfer form whose 4.2 mm labels stand on the baselines of their
// `valueSize` values, two of which wrap onto a line of their own.
QList<FormText> largeLabelForm(double valueSize)
{
    const double l = 4.2, v = valueSize, wrap = 1.3 * v;
    QList<FormText> pieces;
    double y = 42.2;
    const char *rows[][3] = {{"付款人名称：", "北京某某科技有限公司", ""},
                             {"付款人账号：", "6222000011112222", ""},
                             {"付款人开户行：", "中国建设银行股份有限公司北京", "分行营业部"},
                             {"收款人名称：", "上海某某贸易有限公司", ""},
                             {"收款人开户行：", "中国工商银行股份有限公司上海", "浦东支行"},
                             {"金额：", "壹万贰仟元整", ""},
                             {"备注：", "", ""},
                             {"复核：", "", ""}};
    for (const auto &row : rows) {
        pieces.append({20, y - l, QString::fromUtf8(row[0]), l});
        if (*row[1])
            pieces.append({74.4, y - v, QString::fromUtf8(row[1]), v});
        if (*row[2]) {
            pieces.append({74.4, y + wrap - v, QString::fromUtf8(row[2]), v});
            y += wrap;
        }
        y += 8;
    }
    return pieces;
}

const char *kLargeLabelForm = "付款人名称： 北京某某科技有限公司\n付款人账号： 6222000011112222\n"
                              "付款人开户行： 中国建设银行股份有限公司北京\n分行营业部\n"
                              "收款人名称： 上海某某贸易有限公司\n收款人开户行： 中国工商银行股份有限公司上海\n"
                              "浦东支行\n金额： 壹万贰仟元整\n备注：\n复核：";

// A construction permit as certificates lay it out: a 9 mm title among
// smaller lines on the left, `gap` mm of paper, and a table of 25 rows
// whose two columns stand `innerGap` mm apart.
QList<FormText> certificateBesideTable(double gap, double innerGap)
{
    QList<FormText> pieces = {{15, 30 - 5.6, "中华人民共和国", 5.6},
                              {12, 47 - 9, "施工许可证", 9},
                              {14, 60 - 3.9, "编号420000202012394121", 3.9},
                              {10, 86 - 4.6, "根据某法第八条规定，经审", 4.6},
                              {10, 92 - 4.6, "查，本工程符合施工条件。", 4.6},
                              {20, 108 - 4.6, "特发此证", 4.6},
                              {20, 161 - 4.2, "发证机关某某厅", 4.2},
                              {20, 170.5 - 3.9, "发证日期2020年10月9日", 3.9}};
    const double x = 65.2 + gap;
    for (int r = 1; r <= 25; r++) {
        const QString item = QString::fromUtf8("第%1行项目").arg(r);
        const double width = 12 + (r < 10 ? 1.5 : 3);
        pieces.append({x, 22 + 6.3 * (r - 1) - 3, item, 3});
        pieces.append({x + width + innerGap, 22 + 6.3 * (r - 1) - 3, QString::fromUtf8("内容%1").arg(r), 3});
    }
    return pieces;
}

QString certificateText()
{
    QStringList lines = {"中华人民共和国", "施工许可证", "编号420000202012394121", "根据某法第八条规定，经审",
                         "查，本工程符合施工条件。", "特发此证", "发证机关某某厅", "发证日期2020年10月9日"};
    for (int r = 1; r <= 25; r++)
        lines << QString::fromUtf8("第%1行项目 内容%1").arg(r);
    return lines.join('\n');
}

// A summary cell wrapped within its one TextCode from above its row onto
// the row, beside the row's label (plain or spread to its cell's width).
QList<FormText> summaryWrappedOntoRow(bool spread)
{
    QList<FormText> pieces = {{10, 26.5, "用途"}, {27.5, 26.5, "货款"},
                              {27.5, 36.5, "国网河北招标公司北京联拓恒业科贸有限公司到货款", 3.5, 21, 4.55},
                              {10, 56.5, "备注"}, {27.5, 56.5, "无"}};
    if (spread)
        pieces << FormText{-0.5, 41.05, "摘"} << FormText{13.5, 41.05, "要"};
    else
        pieces << FormText{10, 41.05, "摘要"};
    return pieces;
}

// An invoice's cipher block: one TextCode of four lines beside two rows,
// its first line above the first row and its last below the second.
QList<FormText> cipherBesideRows()
{
    return {{10, 36.5, "纳税人识别号：91320115"}, {10, 41, "地址、电话：12345"},
            {90, 32, "0062477>548-1109>61*9-52160+2>+<79<931-426-8*+38+412394<<-<-6+3>", 3.5, 16, 4.5}};
}

struct CacheStats {
    int pages = 0;
    int64_t extractions = 0;
};

CacheStats stats(zel_document_s *doc)
{
    CacheStats s;
    zel_text_cache_stats(doc, &s.pages, &s.extractions, nullptr);
    return s;
}

// The reading text of a page through a fresh handle.
QString pageText(zel_document_s *doc, int page)
{
    return readingText(pageGlyphs(doc, page));
}

} // namespace

Q_DECLARE_METATYPE(FormText)

class TestZelText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { zel_library_release(); }
    void readingOrderOfObjectsInAnyOrder();
    void glyphsKeepTheirSource();
    void readingOrderOfFormsAndTables_data();
    void readingOrderOfFormsAndTables();
    void readingOrderOfRealForms_data();
    void readingOrderOfRealForms();
    void glyphsHeapedOnOneSpotReadObjectByObject_data();
    void glyphsHeapedOnOneSpotReadObjectByObject();
    void wrappedCellIsOneSearchHit();
    void pdfKeepsMuPdfOrder();
    void cacheHandsOutOneText();
    void cacheFollowsPagesAcrossEdits_data();
    void cacheFollowsPagesAcrossEdits();
    void closingDropsTheCacheNotTheTexts();
    void budgetEvictsLeastRecentlyUsed();
    void displayChangesReadAgain();
    void downloadCompletedReadsAgain();

private:
    zel_document_s *openBytes(const QByteArray &bytes, const QString &suffix = "ofd");
    QTemporaryDir m_dir;
};

void TestZelText::initTestCase()
{
    QVERIFY(m_dir.isValid());
    zel_library_init(1, 0);
}

zel_document_s *TestZelText::openBytes(const QByteArray &bytes, const QString &suffix)
{
    static int n = 0;
    const QString path = m_dir.filePath(QString("doc%1.%2").arg(++n).arg(suffix));
    zel_document_s *doc = nullptr;
    if (!writeFile(path, bytes) || zel_open_document(path.toUtf8().constData(), &doc, 0) != 0)
        return nullptr;
    zel_set_show_params(doc, 1.0f, 0.0f);
    return doc;
}

// A template's labels, the page's values written in reverse order (the
// footer first, the heading last): read as the page shows them.
void TestZelText::readingOrderOfObjectsInAnyOrder()
{
    const QString values = textObject(13, 40, 90, "第1页") + textObject(12, 40, 40, "95445.3262") +
                           textObject(11, 40, 30, "张三") + textObject(10, 30, 15, "标题");
    Zip zip = onePage(values, fonts(), "<ofd:TemplatePage ID=\"90\" BaseLoc=\"Tpls/T/Content.xml\"/>",
                      "<ofd:Template TemplateID=\"90\"/>");
    zip.add("Doc_0/Tpls/T/Content.xml",
            pageXml(QString("<ofd:Layer ID=\"7\">%1</ofd:Layer>")
                        .arg(textObject(502, 10, 40, "编号") + textObject(501, 10, 30, "姓名"))));
    zel_document_s *doc = openBytes(zip.bytes());
    QVERIFY(doc);
    QCOMPARE(pageText(doc, 1), QString::fromUtf8("标题\n姓名 张三\n编号 95445.3262\n第1页"));
    zel_close_document(doc);
}

void TestZelText::glyphsKeepTheirSource()
{
    const QString units = textObject(21, 50, 30, "右") + textObject(20, 10, 30, "左边");
    zel_document_s *doc = openBytes(onePage(units, fonts()).bytes());
    QVERIFY(doc);
    const QVector<Glyph> glyphs = pageGlyphs(doc, 1);
    QCOMPARE(textOf(glyphs), QString::fromUtf8("左边右"));
    QCOMPARE(glyphs[0].ref, 20);
    QCOMPARE(glyphs[1].ref, 20);
    QCOMPARE(glyphs[2].ref, 21);
    QCOMPARE(glyphs[2].brk, ZEL_GLYPH_SPACE);
    zel_close_document(doc);
}

void TestZelText::readingOrderOfFormsAndTables_data()
{
    QTest::addColumn<QList<MirvexTest::PlacedText>>("pieces");
    QTest::addColumn<QString>("text");
    for (const MirvexTest::ReadingOrderCase &c : MirvexTest::readingOrderCases())
        QTest::newRow(c.name) << c.pieces << c.text;
}

// Each layout reads as a person reads it, and every glyph keeps its own
// object and box: the glyphs of each piece, taken in reading order, spell
// the piece left to right (or top to bottom).
void TestZelText::readingOrderOfFormsAndTables()
{
    QFETCH(QList<MirvexTest::PlacedText>, pieces);
    QFETCH(QString, text);
    zel_document_s *doc = openBytes(MirvexTest::ofdPlacedText(pieces));
    QVERIFY(doc);
    const QVector<Glyph> glyphs = pageGlyphs(doc, 1);
    zel_close_document(doc);
    QCOMPARE(readingText(glyphs), text);
    for (int i = 0; i < pieces.size(); i++) {
        QVector<Glyph> own;
        for (const Glyph &g : glyphs)
            if (g.ref == 100 + i)
                own.append(g);
        QCOMPARE(textOf(own), pieces[i].text);
        for (int k = 1; k < own.size(); k++) // right of the last, or under it
            QVERIFY2(own[k].box.left() > own[k - 1].box.left() || own[k].box.top() > own[k - 1].box.bottom() - 1,
                     qPrintable(pieces[i].text));
    }
}

void TestZelText::glyphsHeapedOnOneSpotReadObjectByObject_data()
{
    QTest::addColumn<QStringList>("heaps");
    auto cycle = [](int n, uint first, int kinds) {
        QString s;
        for (int i = 0; i < n; i++) {
            const char32_t c = first + uint(i % kinds);
            s += QString::fromUcs4(&c, 1);
        }
        return s;
    };
    QTest::newRow("one object of ideographs") << QStringList{cycle(3000, 0x4e00, 300)};
    QTest::newRow("two objects") << QStringList{cycle(1500, 0x4e00, 300), cycle(1500, 0x5000, 300)};
    QTest::newRow("three objects")
        << QStringList{cycle(1000, 0x4e00, 300), cycle(1000, 0x5000, 300), cycle(1000, 0x5200, 300)};
}

// Glyphs heaped on one spot (every character of an object drawn where
// the first is) read as one line between the lines above and below it:
// each object's characters in its own order, the objects one after the
// other, a space between.
void TestZelText::glyphsHeapedOnOneSpotReadObjectByObject()
{
    QFETCH(QStringList, heaps);
    QList<MirvexTest::PlacedText> pieces = {{10, 80, "页脚"}};
    for (const QString &h : heaps)
        pieces.append({20, 50, h, QString("DeltaX=\"g %1 0\"").arg(h.toUcs4().size() - 1)});
    pieces.append({10, 20, "标题"});
    zel_document_s *doc = openBytes(MirvexTest::ofdPlacedText(pieces));
    QVERIFY(doc);
    const QVector<Glyph> glyphs = pageGlyphs(doc, 1);
    zel_close_document(doc);
    QCOMPARE(readingText(glyphs), QString::fromUtf8("标题\n") + heaps.join(' ') + QString::fromUtf8("\n页脚"));
}

void TestZelText::readingOrderOfRealForms_data()
{
    QTest::addColumn<QList<FormText>>("pieces");
    QTest::addColumn<QString>("text");
    // One-character cells of a column stay in their rows at every row
    // step, close ones (lone characters one line step apart) included.
    for (double step : {1.3, 1.4, 1.5, 1.6, 2.0})
        QTest::addRow("unit column, rows %g sizes apart", step) << unitColumn(step) << QString::fromUtf8(kUnitRows);
    const double yesNo = 1.45 * 3.5;
    QTest::newRow("yes-no column") << QList<FormText>{{20, 26.5, "问题"}, {150, 26.5, "回答"},
                                                      {20, 26.5 + yesNo, "是否已婚"}, {150, 26.5 + yesNo, "是"},
                                                      {20, 26.5 + 2 * yesNo, "是否有子女"}, {150, 26.5 + 2 * yesNo, "否"}}
                                   << QString::fromUtf8("问题 回答\n是否已婚 是\n是否有子女 否");
    // A vertical label heads its rows however close they stand.
    const QString payer = QString::fromUtf8("付款人\n户名：上海商务电子有限公司\n账号：6226000100010001\n"
                                            "开户银行：中国光大银行支行");
    QTest::newRow("vertical label 0.8 characters from its rows") << payerBox(0.8) << payer;
    QTest::newRow("vertical label 1.2 characters from its rows") << payerBox(1.2) << payer;
    // An invoice's buyer box: its label one object stacking its characters,
    // the first half a size under the first row but starting beside it; the
    // first line of the box beside (the cipher area's) level with that
    // character far off on the right.  The label heads its rows, and the
    // cipher area reads after the buyer's box, as on the page.
    QTest::newRow("buyer label beside its first row, a line of another box level with it")
        << QList<FormText>{{6.85, 32.78, "购买方", 3.17, 1, 6.35},
                           {13.52, 31.16, "名称：某某云计算服务有限公司", 3.17},
                           {13.52, 36.36, "纳税人识别号：91310108000000000A", 3.17},
                           {13.52, 41.96, "地址、电话：某某市某某区某某路1号", 3.17},
                           {13.52, 47.26, "开户行及账号：某某银行某某支行", 3.17},
                           {120.4, 32.48, "密码区", 3.17, 1, 6.35},
                           {130, 31.43, "0062477>548-1109>61*9-52160+", 4.23},
                           {130, 35.93, "2>+<79<931-426-8*+38+412394<", 4.23},
                           {130, 40.43, "/+-9-18810/<3/3+8<1-553*3*+/", 4.23},
                           {130, 44.93, "27<<-<-6+3>896019*0119*93+3/", 4.23}}
        << QString::fromUtf8("购买方\n名称：某某云计算服务有限公司\n纳税人识别号：91310108000000000A\n"
                             "地址、电话：某某市某某区某某路1号\n开户行及账号：某某银行某某支行\n密码区\n"
                             "0062477>548-1109>61*9-52160+\n2>+<79<931-426-8*+38+412394<\n"
                             "/+-9-18810/<3/3+8<1-553*3*+/\n27<<-<-6+3>896019*0119*93+3/");
    // The cipher area beside the buyer's box, headed by its own label, its
    // 12-point lines at a pitch of their own, two of them near buyer rows
    // of 9-point labels (one with a 12-point value): the buyer's box
    // whole, then the cipher area's.
    QTest::newRow("buyer box beside the cipher area, each with its label")
        << QList<FormText>{{6.85, 32.78, "购买方", 3.175, 1, 6.35},
                           {13.52, 31.16, "名称：某某云计算服务有限公司", 3.175},
                           {13.52, 36.36, "纳税人识别号：", 3.175},
                           {36.0, 35.3, "91320115MA202UKD7X", 4.233},
                           {13.52, 41.96, "地址、电话：", 3.175},
                           {13.52, 47.26, "开户行及账号：", 3.175},
                           {120.4, 32.48, "密码区", 3.175, 1, 6.35},
                           {130, 31.43, "0062477>548-1109>61*9-52160+", 4.233},
                           {130, 35.93, "2>+<79<931-426-8*+38+412394<", 4.233},
                           {130, 40.43, "/+-9-18810/<3/3+8<1-553*3*+/", 4.233},
                           {130, 44.93, "27<<-<-6+3>896019*0119*93+3/", 4.233}}
        << QString::fromUtf8("购买方\n名称：某某云计算服务有限公司\n纳税人识别号：91320115MA202UKD7X\n"
                             "地址、电话：\n开户行及账号：\n密码区\n"
                             "0062477>548-1109>61*9-52160+\n2>+<79<931-426-8*+38+412394<\n"
                             "/+-9-18810/<3/3+8<1-553*3*+/\n27<<-<-6+3>896019*0119*93+3/");
    // The same boxes with one short value, the cipher lines one object,
    // over the goods table: the gap between the boxes goes on down the
    // table between its first and second columns, and the table's rows
    // stand on both sides of it.  The buyer's box whole, then the cipher
    // area, then the table row by row.
    QTest::newRow("buyer box of short values beside the cipher area, over the goods table")
        << QList<FormText>{{6.85, 32.775, "购买方", 3.175, 1, 6.35},
                           {13.52, 31.155, "名称：", 3.175},
                           {36.0, 31.165, "王某", 3.175},
                           {13.52, 36.355, "纳税人识别号：", 3.175},
                           {13.52, 41.955, "地址、电话：", 3.175},
                           {13.52, 47.255, "开户行及账号：", 3.175},
                           {120.37, 32.475, "密码区", 3.175, 1, 6.35},
                           {129.5, 31.497,
                            "38<1*0/7-2>5+96<40*+3/81<<2-"
                            "7+/05>3-<1*296+8/0<<4-3*19+6"
                            "*2-/7+35<0>1<<8*6-04+/923<+1"
                            "<04-+6/*8>27<<3-9+1/6*0+5<<2",
                            4.2333, 28, 4.5},
                           {24.52, 52.555, "项目名称", 3.175},
                           {63.92, 52.555, "规格型号", 3.175},
                           {85.02, 52.555, "单位", 3.175},
                           {99.32, 52.555, "数量", 3.175},
                           {120.52, 52.555, "单价", 3.175},
                           {144.72, 52.555, "金额", 3.175},
                           {166.72, 52.555, "税率", 3.175},
                           {185.02, 52.555, "税额", 3.175},
                           {5.5, 56.665, "(详见清单)", 3.175},
                           {150.8, 56.665, "2000.00", 3.175},
                           {171.82, 56.665, "6%", 3.175},
                           {194.97, 56.665, "120.00", 3.175}}
        << QString::fromUtf8("购买方\n名称： 王某\n纳税人识别号：\n地址、电话：\n开户行及账号：\n密码区\n"
                             "38<1*0/7-2>5+96<40*+3/81<<2-\n7+/05>3-<1*296+8/0<<4-3*19+6\n"
                             "*2-/7+35<0>1<<8*6-04+/923<+1\n<04-+6/*8>27<<3-9+1/6*0+5<<2\n"
                             "项目名称 规格型号 单位 数量 单价 金额 税率 税额\n(详见清单) 2000.00 6% 120.00");
    // An invoice's seller box, its note label one object whose two
    // characters stand over three sizes apart down the box's right side,
    // each on a line of its own between the seller's rows: the seller's
    // label and rows, then the note label whole.
    QTest::newRow("note label of one object, its characters three sizes apart beside the rows")
        << sellerBox(4) + QList<FormText>{{120.55, 107.475, "备注", 3.175, 1, 10}}
        << QString::fromUtf8("销售方\n名称： 某某科技有限公司\n纳税人识别号：91500000000000000X\n"
                             "地址、电话： 某某市某某区某某路1号\n开户行及账号：某某银行0000000000000000\n备注");
    // A seller box of three rows, the note label's last character below
    // the last of them: still the rows, then the note label.
    QTest::newRow("note label of one object reaching below the seller's last row")
        << sellerBox(3) + QList<FormText>{{120.55, 107.475, "备注", 3.175, 1, 10}}
        << QString::fromUtf8("销售方\n名称： 某某科技有限公司\n纳税人识别号：91500000000000000X\n"
                             "地址、电话： 某某市某某区某某路1号\n备注");
    // The same box with two lines in the note box: the note label, then
    // what its box holds.
    QTest::newRow("note label of one object beside the seller's rows, its box holding two lines")
        << sellerBox(4) + QList<FormText>{{120.55, 107.475, "备注", 3.175, 1, 10},
                                          {127, 107.0, "订单号：A0001", 3.175},
                                          {127, 112.0, "第二行备注内容", 3.175}}
        << QString::fromUtf8("销售方\n名称： 某某科技有限公司\n纳税人识别号：91500000000000000X\n"
                             "地址、电话： 某某市某某区某某路1号\n开户行及账号：某某银行0000000000000000\n备注\n"
                             "订单号：A0001\n第二行备注内容");
    // A wrapped cell joins its row whatever its label looks like and
    // however far it stands from it.
    const QString summary = QString::fromUtf8("用途 货款\n摘要 国网河北招标公司北京联拓恒业科贸有限公司到货款\n备注 无");
    QTest::newRow("wrapped cell, plain label") << wrappedSummary(3, false) << summary;
    QTest::newRow("wrapped cell, spread label") << wrappedSummary(3, true) << QString(summary).replace(
                                                         QString::fromUtf8("摘要"), QString::fromUtf8("摘 要"));
    QTest::newRow("wrapped cell 3.5 characters from its label") << wrappedSummary(3.5, false) << summary;
    QTest::newRow("wrapped cell 4.5 characters from its label") << wrappedSummary(4.5, false) << summary;
    // A label centred over its rows, most of its characters between them,
    // and a note in the margin are labels too.
    QTest::newRow("vertical label centred between rows")
        << payerBetweenRows()
        << QString::fromUtf8("付款人\n户名 某某贸易有限公司\n账号 6200000000000001\n行名 某某银行某某支行");
    QTest::newRow("two vertical labels side by side")
        << twoAccountBoxes()
        << QString::fromUtf8("交易账户信息\n对方账户信息\n户名 某某贸易有限公司 户名 某某科技有限公司\n"
                             "账号 6200000000000001 账号 6200000000000002\n"
                             "开户行 某某银行某某支行 开户行 某某银行某某分行\n日期 2024年5月6日 日期 2024年5月7日");
    QStringList noteRows = {"此联为客户留存的凭证"};
    for (int r = 1; r <= 8; r++)
        noteRows << QString::fromUtf8("第%1项：内容内容内容%1").arg(r);
    QTest::newRow("note at the right margin") << marginNote() << noteRows.join('\n');
    // A one-character column stays in its rows however close the next
    // column's short numbers or remarks stand (the header's cells touch:
    // they read as one word).
    const QVector<QStringList> goods = goodsRows();
    for (double step : {1.3, 1.5, 2.0})
        QTest::addRow("unit column beside two-digit numbers, rows %g sizes apart", step)
            << closeColumn(step, goods, {20, 50, 57, 80})
            << rowsText(goods).replace(QString::fromUtf8("单位 数量"), QString::fromUtf8("单位数量"));
    QVector<QStringList> priced;
    for (const QStringList &r : goods)
        priced << QStringList{r[0], r[1], r[3]};
    priced[0][2] = QString::fromUtf8("金额");
    QTest::newRow("unit column beside prices")
        << closeColumn(1.3, priced, {20, 50, 57})
        << rowsText(priced).replace(QString::fromUtf8("单位 金额"), QString::fromUtf8("单位金额"));
    const QVector<QStringList> checks = {{"检查项目", "结论", "说明"},
                                         {"是否按期完工", "是", "已验收"},
                                         {"是否超出预算", "否", "预算内完成"},
                                         {"是否有安全事故", "否", "无事故记录"},
                                         {"是否通过审计", "是", "审计合格"}};
    for (double step : {1.3, 1.5})
        QTest::addRow("yes-no column beside remarks, rows %g sizes apart", step)
            << closeColumn(step, checks, {20, 70, 78})
            << rowsText(checks).replace(QString::fromUtf8("结论 说明"), QString::fromUtf8("结论说明"));
    // Labels larger than their values still share their baselines.
    QTest::newRow("form with labels larger than values") << largeLabelForm(3.0) << QString::fromUtf8(kLargeLabelForm);
    QTest::newRow("form with labels a little larger than values")
        << largeLabelForm(3.5) << QString::fromUtf8(kLargeLabelForm);
    // A certificate beside a table reads panel by panel whatever its
    // title's size and the table's inner gap, the table row by row.
    QTest::newRow("certificate 35 mm from a table, 9 mm title") << certificateBesideTable(35, 3) << certificateText();
    QTest::newRow("certificate 45 mm from a table") << certificateBesideTable(45, 3) << certificateText();
    QTest::newRow("certificate beside a table wider inside") << certificateBesideTable(45, 50) << certificateText();
    // A cell wrapped from above its row onto it reads whole in the row.
    const QString ontoRow = QString::fromUtf8("用途 货款\n摘要 国网河北招标公司北京联拓恒业科贸有限公司到货款\n备注 无");
    QTest::newRow("cell wrapped onto its row, plain label") << summaryWrappedOntoRow(false) << ontoRow;
    QTest::newRow("cell wrapped onto its row, spread label")
        << summaryWrappedOntoRow(true) << QString(ontoRow).replace(QString::fromUtf8("摘要"), QString::fromUtf8("摘 要"));
    // A block of more lines in one object keeps them beside its rows.
    QTest::newRow("cipher block beside rows")
        << cipherBesideRows()
        << QString::fromUtf8("0062477>548-1109\n纳税人识别号：91320115 >61*9-52160+2>+<\n"
                             "地址、电话：12345 79<931-426-8*+38\n+412394<<-<-6+3>");
    // An article in three columns whose lines share baselines reads
    // column by column, each line whole.
    QList<FormText> article;
    QStringList columns;
    for (int c = 0; c < 3; c++)
        for (int r = 1; r <= 8; r++) {
            const QString line = QString::fromUtf8("第%1栏第%2行的正文文字").arg(c + 1).arg(r);
            article.append({20.0 + 60 * c, 30.0 + 6 * r, line});
            columns << line;
        }
    QTest::newRow("article in three columns") << article << columns.join('\n');
    // A large title beside a dense table meets its rows by chance.
    QTest::newRow("title panel beside a dense table")
        << permit()
        << QString::fromUtf8("中华人民共和国\n建筑工程施工许可证\n编号：410101202312010101\n建设单位 某市城市建设投资有限公司\n"
                             "工程名称 滨河花园二期\n建设地址 滨河路八号\n建设规模 十二万平方米\n合同价格 三亿元\n"
                             "勘察单位 某勘察院\n设计单位 某设计院\n施工单位 某建工集团\n监理单位 某监理公司");
}

// Shapes measured on real receipts, licences and tables.
void TestZelText::readingOrderOfRealForms()
{
    QFETCH(QList<FormText>, pieces);
    QFETCH(QString, text);
    zel_document_s *doc = openBytes(formPage(pieces));
    QVERIFY(doc);
    const QString read = pageText(doc, 1);
    zel_close_document(doc);
    QCOMPARE(read, text);
}

// An account number wrapped in its cell is found whole, once.
void TestZelText::wrappedCellIsOneSearchHit()
{
    const MirvexTest::ReadingOrderCase wrapped = MirvexTest::readingOrderCases().first();
    zel_document_s *doc = openBytes(MirvexTest::ofdPlacedText(wrapped.pieces));
    QVERIFY(doc);
    fz_page_s *page = zel_load_page(doc, 1);
    QVERIFY(page);
    zel_text_s *text = nullptr;
    QCOMPARE(zel_page_load_text(page, &text), 0);
    fz_search_result_s *s = zel_search_keyword(doc, text, "62220210011234567", 0, 0, 0);
    QVERIFY(s);
    int start = -1, count = 0;
    QCOMPARE(zel_search_get_info(s, &start, &count), 0);
    QCOMPARE(start, 2);
    QCOMPARE(count, 17);
    QVERIFY(!zel_search_next(s));
    zel_search_free(doc, s);
    zel_drop_page(page);
    zel_close_document(doc);
}

void TestZelText::pdfKeepsMuPdfOrder()
{
    zel_document_s *doc =
        openBytes(MirvexTest::pdfTextPages({{"first line", "second line"}}), "pdf");
    QVERIFY(doc);
    const QVector<Glyph> glyphs = pageGlyphs(doc, 1);
    QCOMPARE(readingText(glyphs), QString("first line\nsecond line"));
    // One reference per line of MuPDF's text: shared within, new after.
    QCOMPARE(glyphs[0].ref, glyphs[9].ref);
    QVERIFY(glyphs[10].ref != glyphs[9].ref);
    QCOMPARE(glyphs[10].ref, glyphs[20].ref);
    zel_close_document(doc);
}

void TestZelText::cacheHandsOutOneText()
{
    zel_document_s *doc = openBytes(MirvexTest::ofdTextPages({{"alpha"}, {"beta"}}));
    QVERIFY(doc);
    fz_page_s *a = zel_load_page(doc, 1);
    fz_page_s *b = zel_load_page(doc, 1);
    zel_text_s *first = nullptr, *second = nullptr;
    QCOMPARE(zel_page_load_text(a, &first), zel_result(0));
    QCOMPARE(zel_page_load_text(b, &second), zel_result(0));
    // Another handle of the same page gets the same text, read once.
    QCOMPARE(first, second);
    QCOMPARE(stats(doc).extractions, int64_t(1));
    QCOMPARE(stats(doc).pages, 1);
    zel_page_free_text(a, first);
    zel_page_free_text(b, second);
    zel_drop_page(a);
    zel_drop_page(b);
    QCOMPARE(pageText(doc, 1), QString("alpha"));
    QCOMPARE(stats(doc).extractions, int64_t(1));
    zel_close_document(doc);
}

void TestZelText::cacheFollowsPagesAcrossEdits_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("OFD") << "ofd";
    QTest::newRow("PDF") << "pdf";
}

void TestZelText::cacheFollowsPagesAcrossEdits()
{
    QFETCH(QString, kind);
    const QList<QStringList> pages = {{"one"}, {"two"}, {"three"}, {"four"}};
    zel_document_s *doc =
        openBytes(kind == "pdf" ? MirvexTest::pdfTextPages(pages) : MirvexTest::ofdTextPages(pages), kind);
    QVERIFY(doc);
    for (int p = 1; p <= 4; p++)
        pageText(doc, p);
    QCOMPARE(stats(doc).extractions, int64_t(4));
    // A moved page keeps its text.
    QCOMPARE(zel_move_page_to(doc, 4, 1), zel_result(0));
    QCOMPARE(pageText(doc, 1), QString("four"));
    QCOMPARE(pageText(doc, 2), QString("one"));
    QCOMPARE(stats(doc).extractions, int64_t(4));
    // A deleted page's text leaves the cache; the others stay.
    QCOMPARE(zel_delete_page(doc, 3), zel_result(0));
    QCOMPARE(stats(doc).pages, 3);
    QCOMPARE(pageText(doc, 3), QString("three"));
    QCOMPARE(stats(doc).extractions, int64_t(4));
    // A new page is read when asked for.
    fz_page_s *added = zel_insert_page_with_box(doc, 2, 0, 0, 100, 100);
    QVERIFY(added);
    zel_drop_page(added);
    QCOMPARE(pageText(doc, 2), QString());
    QCOMPARE(pageText(doc, 3), QString("one"));
    QCOMPARE(stats(doc).extractions, int64_t(5));
    zel_close_document(doc);
}

void TestZelText::closingDropsTheCacheNotTheTexts()
{
    zel_document_s *doc = openBytes(MirvexTest::ofdTextPages({{"kept"}}));
    QVERIFY(doc);
    fz_page_s *page = zel_load_page(doc, 1);
    zel_text_s *text = nullptr;
    QCOMPARE(zel_page_load_text(page, &text), zel_result(0));
    zel_close_document(doc);
    QCOMPARE(stats(doc).pages, 0);
    // A text still held reads on after the close.
    QCOMPARE(zel_page_glyph_count(page, text), 4);
    int c = 0;
    QCOMPARE(zel_page_get_glyph_info(page, zel_page_get_glyph(page, text, 3), &c, nullptr, nullptr, nullptr,
                                     nullptr, nullptr),
             zel_result(0));
    QCOMPARE(c, int('t'));
    zel_page_free_text(page, text);
    zel_drop_page(page);
}

void TestZelText::budgetEvictsLeastRecentlyUsed()
{
    zel_document_s *doc = openBytes(MirvexTest::ofdTextPages({{"aaaa"}, {"bbbb"}, {"cccc"}}));
    QVERIFY(doc);
    pageText(doc, 1);
    int64_t onePage = 0;
    zel_text_cache_stats(doc, nullptr, nullptr, &onePage);
    QVERIFY(onePage > 0);
    // Room for two pages of text.
    zel_text_cache_set_budget(doc, onePage * 2);
    pageText(doc, 2);
    pageText(doc, 1); // page 1 used again: page 2 is now the oldest
    pageText(doc, 3);
    QCOMPARE(stats(doc).pages, 2);
    QCOMPARE(stats(doc).extractions, int64_t(3));
    pageText(doc, 1);
    QCOMPARE(stats(doc).extractions, int64_t(3));
    pageText(doc, 2);
    QCOMPARE(stats(doc).extractions, int64_t(4));
    // Back to the default: nothing more leaves.
    zel_text_cache_set_budget(doc, 0);
    pageText(doc, 1);
    pageText(doc, 3);
    pageText(doc, 2);
    QCOMPARE(stats(doc).pages, 3);
    zel_close_document(doc);
}

void TestZelText::displayChangesReadAgain()
{
    Zip zip = onePage(textObject(11, 40, 30, "值"), fonts(), "<ofd:TemplatePage ID=\"90\" BaseLoc=\"T.xml\"/>",
                      "<ofd:Template TemplateID=\"90\"/>");
    zip.add("Doc_0/T.xml", pageXml(QString("<ofd:Layer ID=\"7\">%1</ofd:Layer>").arg(textObject(501, 10, 30, "名"))));
    zel_document_s *doc = openBytes(zip.bytes());
    QVERIFY(doc);
    const QVector<Glyph> before = pageGlyphs(doc, 1);
    QCOMPARE(readingText(before), QString::fromUtf8("名 值"));
    // Hiding the template takes its text away from the page.
    QCOMPARE(zel_document_set_template_visibility(doc, 90, 1), zel_result(0));
    QCOMPARE(pageText(doc, 1), QString::fromUtf8("值"));
    QCOMPARE(zel_document_set_template_visibility(doc, 90, 0), zel_result(0));
    // Page pixels at another scale: boxes follow.
    zel_set_show_params(doc, 2.0f, 0.0f);
    const QVector<Glyph> doubled = pageGlyphs(doc, 1);
    QCOMPARE(doubled.size(), 2);
    QVERIFY(qAbs(doubled[1].box.left() - 2 * before[1].box.left()) < 1);
    zel_close_document(doc);
}

// A downloaded PDF opens at its first trailer; bytes arriving after it (an
// update that rewrites the page's content under the same object number)
// open the document again, and the page's text is the new revision's.
void TestZelText::downloadCompletedReadsAgain()
{
    const QByteArray first = MirvexTest::pdfTextPages({{"old words"}});
    const int prev = first.mid(first.lastIndexOf("startxref") + 10).trimmed().split('\n').value(0).toInt();
    QVERIFY(prev > 0);
    QByteArray update = "5 0 obj\n" + MirvexTest::pdfStream("BT /F1 12 Tf 20 260 Td (new words) Tj ET\n") +
                        "\nendobj\n";
    const int xref = first.size() + update.size();
    update += "xref\n5 1\n" + QByteArray::number(first.size()).rightJustified(10, '0') +
              " 00000 n \ntrailer\n<< /Size 6 /Root 1 0 R /Prev " + QByteArray::number(prev) +
              " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";

    zel_document_s *doc = nullptr;
    QCOMPARE(zel_document_url_init(&doc), zel_result(0));
    QCOMPARE(zel_document_url_append_data(doc, first.constData(), first.size()), zel_result(0));
    QCOMPARE(zel_document_url_open(doc, "http://h/doc.pdf"), zel_result(0));
    zel_set_show_params(doc, 1.0f, 0.0f);
    QCOMPARE(pageText(doc, 1), QString("old words"));
    QCOMPARE(zel_document_url_append_data(doc, update.constData(), update.size()), zel_result(0));
    QCOMPARE(zel_document_url_download_finished(doc), zel_result(0));
    QCOMPARE(pageText(doc, 1), QString("new words"));
    zel_close_document(doc);
}

QTEST_GUILESS_MAIN(TestZelText)
#include "tst_zeltext.moc"
