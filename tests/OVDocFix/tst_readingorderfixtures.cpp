// Reading order of the shared reading-order fixtures: pages made from the
// geometry of real receipts, certificates, invoices and articles, each
// with the text a person reads off it.  The folder is found through
// MIRVEX_FIXTURES, else next to the samples ("../fixtures" of
// MIRVEX_SAMPLES, or of ../shared/samples beside the source tree); every
// file in it must have its expected text here.  Pages that keep every
// line of a real page where it stands (real-geometry) are read too, those
// named here.
#include "ofdtestpackage.h"
#include "ofdtexttest.h"

#include <QtTest>

using namespace OfdTextTest;

namespace {

QString fixtureFolder(const QString &name = "reading-order")
{
    const QString folder = QDir(MirvexTest::fixturesDir()).filePath(name);
    return QDir(folder).exists() ? QDir(folder).canonicalPath() : QString();
}

QString lines(const QStringList &l)
{
    return l.join('\n');
}

const QString kUnits = QString::fromUtf8("名称 单位 数量 金额\n办公椅 把 2 100.00\n打印机 台 3 200.00\n"
                                         "文件柜 个 4 300.00\n茶具 套 5 400.00\n纸箱 箱 6 500.00");
const QString kPayer = QString::fromUtf8("付款人\n户名：上海商务电子有限公司\n账号：6226000100010001\n"
                                         "开户银行：中国光大银行支行");
const QString kSummary = QString::fromUtf8("用途 货款\n摘要 国网河北招标公司北京联拓恒业科贸有限公司到货款\n备注 无");
const QString kGoods = QString::fromUtf8("名称 单位数量 金额\n办公椅 把 12 100.00\n打印机 台 30 200.00\n"
                                         "文件柜 个 45 300.00\n投影仪 套 16 400.00\n矿泉水 箱 20 500.00");
const QString kChecks = QString::fromUtf8("检查项目 结论说明\n是否按期完工 是 已验收\n是否超出预算 否 预算内完成\n"
                                          "是否有安全事故 否 无事故记录\n是否通过审计 是 审计合格");
const QString kLargeLabels = QString::fromUtf8(
    "付款人名称： 北京某某科技有限公司\n付款人账号： 6222000011112222\n"
    "付款人开户行： 中国建设银行股份有限公司北京\n分行营业部\n收款人名称： 上海某某贸易有限公司\n"
    "收款人开户行： 中国工商银行股份有限公司上海\n浦东支行\n金额： 壹万贰仟元整\n备注：\n复核：");
// A certificate left of a 25-row table: the certificate whole, then the
// table row by row.
QString certificateThenItems()
{
    QStringList l = QString::fromUtf8("中华人民共和国\n施工许可证\n编号420000202012394121\n根据某法第八条规定，经审\n"
                                      "查，本工程符合施工条件。\n特发此证\n发证机关某某厅\n发证日期2020年10月9日")
                        .split('\n');
    for (int r = 1; r <= 25; r++)
        l << QString::fromUtf8("第%1行项目 内容%1").arg(r);
    return lines(l);
}
// The certificate beside a table and its notes, three of its lines on
// the baselines of table rows or notes by chance.
const QString kPermit = QString::fromUtf8(
    "中华人民共和国\n建筑工程施工许可证\n编号420000202012394121\n根据某某法第八条规定，经审查，本工程符\n"
    "合施工条件，准予施工。\n特发此证\n发证机关某某省住房和城乡厅\n发证日期2020年10月9日\n"
    "建设单位 某某安保有限公司\n工程名称 某某监测有限公司园区项目\n建设地址 某某省某某市某某区某某路001号\n"
    "建设规模 4101平方米\n合同工期 2020年10月09日至2021年04月07日\n参建单位\n"
    "勘察单位 某某设计有限公司 项目负责人林某\n设计单位 某某勘探有限公司 项目负责人王某\n"
    "施工单位 某某建设有限公司 项目负责人李某\n监理单位 某某监测有限公司 总监理工程师李某\n备注\n注意事项：\n"
    "一、本证放置施工现场，作为准予施工的凭证。\n二、未经发证机关许可，本证的各项内容不得变更。\n"
    "三、主管部门可以对本证进行查验。\n四、本证自发证之日起三个月内应予施工。\n五、因故中止施工的，应当报告。");
const QString kBuyer = QString::fromUtf8("名称：某某云计算服务有限公司\n纳税人识别号：91310108000000000A\n"
                                         "地址、电话：某某市某某区某某路1号\n开户行及账号：某某银行某某支行\n"
                                         "项目名称 规格型号 单位 数量");
const QString kAccounts = QString::fromUtf8("户名 某某贸易有限公司 户名 某某科技有限公司\n"
                                            "行名 某某银行海淀支行 行名 某某银行北京新华支行\n金额 CNY 100.00");
// An article in two columns under its title: column 甲 whole, then 乙,
// never two lines of one column on one reading line.
QString twoColumns()
{
    QStringList l = {QString::fromUtf8("两栏排版的文章标题")};
    for (const char *column : {"甲", "乙"})
        for (int r = 1; r <= 12; r++)
            l << QString::fromUtf8("%1栏第%2行正文内容正文").arg(QString::fromUtf8(column)).arg(r, 2, 10, QChar('0'));
    return lines(l);
}
// An article in three columns of 14 lines on common baselines: column 甲
// whole, then 乙, then 丙, whatever lines the middle column lacks (a
// paragraph break, a picture over its top half).
QString threeColumns(int middleFrom, int middleGap)
{
    QStringList l;
    for (const char *column : {"甲", "乙", "丙"})
        for (int r = 1; r <= 14; r++)
            if (QString::fromUtf8(column) != QString::fromUtf8("乙") || (r >= middleFrom && r != middleGap))
                l << QString::fromUtf8("%1栏%2这是用于测试的正文句子内容")
                         .arg(QString::fromUtf8(column))
                         .arg(r, 2, 10, QChar('0'));
    return lines(l);
}
// Three columns whose middle one starts below a picture: columns 甲 and
// 丙 have `beside` lines beside the picture, then 7 lines of all three
// follow.  Column 甲 whole, then 乙, then 丙.
QString columnsBesidePicture(int beside)
{
    const QString digits = QString::fromUtf8("零一二三四五六七八九");
    QStringList l;
    for (const char *column : {"甲", "乙", "丙"}) {
        const bool middle = QString::fromUtf8(column) == QString::fromUtf8("乙");
        for (int r = 1; r <= (middle ? 7 : beside + 7); r++)
            l << QString::fromUtf8(column) + QString::fromUtf8("栏") + digits[r / 10] + digits[r % 10] +
                     QString::fromUtf8("这是用于测试的正文句子内容");
    }
    return lines(l);
}
// An invoice whose seller box has the 备注 box beside it: the seller's
// rows, then 备注 and the note's text (empty in the control).
QString invoiceWithNote(bool withText)
{
    QStringList l = QString::fromUtf8("某某某某税电某某某某票\n某票某码：135792468013\n某票号码：57924680").split('\n');
    if (withText)
        l << QString::fromUtf8("开票某某：6801某35某79某");
    else
        l << QString::fromUtf8("开票某某：9246某80某13某");
    l << QString::fromUtf8("某某某号：135792468013 某 某 码：57924 68013 57924 68013\n购买方\n"
                           "名 称：某某某某某某某某某某某某某某某某某\n纳税人识别号：57924680xx13xxx5xx")
             .split('\n');
    l << (withText ? QString::fromUtf8("地 址某电 话：某某某某某区某某某某某某某7-924号")
                   : QString::fromUtf8("地 址某电 话：某某某某某区某某某某某某某1-357号"));
    l << QString::fromUtf8("开户行及账号：\n密码区\n5792/+4680/1/3/5>7924<>-6-8/\n01*3-*/*5+7+9>*2<46801*3/579\n"
                           ">2468013>+57>92468*01*35<79<\n*24><+</*68/01357>+>924<>680\n"
                           "项目名称 规格型号 单位 数 量 单 价 金 额 税率 税 额")
             .split('\n');
    if (withText)
        l << QString::fromUtf8("*某某某*xxx某某某 某 3 468.01 801.35 *** 7.92\n合 计 ¥135.79 ¥2.46\n"
                               "价税合计（大写） 某某某某 （小写）¥246.80")
                 .split('\n');
    else
        l << QString::fromUtf8("*某某某*xxx某某某 某 8 792.46 246.80 *** 1.35\n合 计 ¥680.13 ¥5.79\n"
                               "价税合计（大写） 某某某某 （小写）¥579.24")
                 .split('\n');
    l << QString::fromUtf8("销售方\n名 称：某某区某某某某某某某某某").split('\n');
    l << (withText ? QString::fromUtf8("纳税人识别号：68013579246801357924")
                   : QString::fromUtf8("纳税人识别号：92468013579246801357"));
    l << QString::fromUtf8("地 址某电 话：某某区某某某某某某某某某某7某9246某80135792468\n"
                           "开户行及账号：某某某某某某某行某某某行01357924680135792468013\n备注")
             .split('\n');
    if (withText)
        l << QString::fromUtf8("差额征税：1.35。");
    l << QString::fromUtf8("收 款 人：某某某 复 核：某某某 开 票 人：某某某");
    return lines(l);
}
// A 说明 panel of 23 lines beside a cover (title, name, printer): the
// panel whole, then the cover.
QString panelThenCover()
{
    const QStringList numbers = QString::fromUtf8("一 二 三 四 五 六 七 八 九 十").split(' ');
    QStringList l = {QString::fromUtf8("说明")};
    for (int r = 0; r < 23; r++)
        l << QString::fromUtf8("第%1行").arg(numbers[r % 10]) + QString::fromUtf8("说明文字").repeated(7);
    l << QString::fromUtf8("中华人民共和国") << QString::fromUtf8("某某资源许可证") << QString::fromUtf8("某某部印制");
    return lines(l);
}

// A magazine page: a running head, an introduction across the page, the
// title, then three columns, a photo over the top of the middle one
// narrowing the two beside it, its caption in small print at its foot,
// and the page's footer.  The head, each column whole (甲, then the
// caption and 乙, then 丙), then the footer: never a 甲 line and the 丙
// line beside it on one reading line.  withCaption or withFooter false:
// the page's text with that line left out.
QString magazinePage(bool withCaption = true, bool withFooter = true)
{
    const QStringList head = {
        QString::fromUtf8("某某· 某某某某某某某某某某"),
        QString::fromUtf8("某某某某某某某某某某某某某某某某某某某某某某某某某某某某某某某某某某某某某某“某某某”某某某某某某"),
        QString::fromUtf8("某某某某，某某某某某某某某某某某某某某某某某某某某某某某某某某某某某某某某某某。6801某某，某某某某某某"),
        QString::fromUtf8("某某某某某某某某某某某某某某某某某某，某某某某某某某某某某某某某，某某某某某某某某某某某某某某某某某某"),
        QString::fromUtf8("某某某某某某某某某某某某某。某某某某某某某某某某某某某某某某某某某，某某某某某某某某某某某，某某某某"),
        QString::fromUtf8("某某某某（某）某某某某某某某某“某某某某某某某某某某”某某，某某某某某某某某某某某某某某某某某某某某某"),
        QString::fromUtf8("某某某，某某某某某某某某。"),
        QString::fromUtf8("某某某某 某某某某"),
        QString::fromUtf8("某某某某某某某某某某某某"),
        QString::fromUtf8("某/ 某某某某"),
    };
    const QStringList jia = {
        QString::fromUtf8("甲某，某某某某某某某某某某"),
        QString::fromUtf8("甲某“某某某+”某某某某某，某某"),
        QString::fromUtf8("甲某某某某某某某某某某某某某某某"),
        QString::fromUtf8("甲某某某某某某，某某某某某某某"),
        QString::fromUtf8("甲某某某某某某某某。某某某，某某"),
        QString::fromUtf8("甲某某某某某某某某某某某，某某"),
        QString::fromUtf8("甲某某某某某某某某某某某某某某"),
        QString::fromUtf8("甲某某某某，某某某某某某某某某某"),
        QString::fromUtf8("甲某某某，某某某某某某某某某某"),
        QString::fromUtf8("甲某某某某某某。某某某某某某某"),
        QString::fromUtf8("甲某（某）某某某某某某某，6801某"),
        QString::fromUtf8("甲某某某某某某某某某某某某某某"),
        QString::fromUtf8("甲某某某，某某3579某某某某某某"),
        QString::fromUtf8("甲某某某“某某某某某某某某某”，"),
        QString::fromUtf8("甲某某某某某某某某某某某某某某某。"),
        QString::fromUtf8("甲某某某，某某某某"),
        QString::fromUtf8("甲某某某某某某某某某某某某某某"),
        QString::fromUtf8("甲某某某某某，某某某某某某某某某某某"),
        QString::fromUtf8("甲某某某某某某。某某，某某某某某某某"),
    };
    const QStringList caption = {
        QString::fromUtf8("某某某某某某"),
    };
    const QStringList yi = {
        QString::fromUtf8("乙某某某某某某某某某某，某某某某某某"),
        QString::fromUtf8("乙某某，某某某某某某某某某某某某某某"),
        QString::fromUtf8("乙某某某某某某某某某某某，某某某某某"),
        QString::fromUtf8("乙某某某某某某某某某。"),
        QString::fromUtf8("2.某某某"),
        QString::fromUtf8("乙某某某某某某某某某某某某某"),
        QString::fromUtf8("乙某某某某某某，某某某某某某某某某"),
    };
    const QStringList bing = {
        QString::fromUtf8("丙。某某，某某某某某某某某某某"),
        QString::fromUtf8("丙某某某某某某某，某某某某某某"),
        QString::fromUtf8("丙某某某某某某某某某某某某某某"),
        QString::fromUtf8("丙某某某某某，某某某某某某某某"),
        QString::fromUtf8("丙某某某某某某某某某，某某某某"),
        QString::fromUtf8("丙某某某某某某某，某某某某某某"),
        QString::fromUtf8("丙某某某某某某某某某某某某某"),
        QString::fromUtf8("丙某某某。"),
        QString::fromUtf8("4.某某某"),
        QString::fromUtf8("丙某某某某某某某某某某某"),
        QString::fromUtf8("丙，某某某某某某某某某某某某某"),
        QString::fromUtf8("丙某某某，某某某某某某某某某某"),
        QString::fromUtf8("丙某某某某某某某某某某某某，某"),
        QString::fromUtf8("丙某某某某某，某某某某某某某某某"),
        QString::fromUtf8("丙某某某某某某某某某某某某某，某某某"),
        QString::fromUtf8("丙某某某某某某某某某某某某，某某某某"),
        QString::fromUtf8("丙某某某某某某某某某。某某某某某某某"),
        QString::fromUtf8("丙某某某某某某某某某，某某某某某某"),
        QString::fromUtf8("丙某某某某，某某某某某某某某某某某某"),
        QString::fromUtf8("丙某某某某某某某某某某某某某，某某某"),
        QString::fromUtf8("丙某某某某，某某某某某某某某某某某某"),
    };
    const QStringList footer = {
        QString::fromUtf8("13 5792·4"),
    };
    return lines(head + jia + (withCaption ? caption : QStringList()) + yi + bing +
                 (withFooter ? footer : QStringList()));
}

// What a failed comparison prints: the first line that differs, then
// both texts whole, as UTF-8: QCOMPARE prints Chinese as escapes and
// cuts the texts short, QVERIFY2 its message at 1 KB.
QString difference(const QString &read, const QString &expected)
{
    const QStringList r = read.split('\n'), e = expected.split('\n');
    int n = 0;
    while (n < r.size() && n < e.size() && r[n] == e[n])
        n++;
    return QString("line %1 differs\n  read:     %2\n  expected: %3\n--- read:\n%4\n--- expected:\n%5")
        .arg(n + 1)
        .arg(n < r.size() ? r[n] : QString("(no line)"), n < e.size() ? e[n] : QString("(no line)"), read, expected);
}

// The reading text of a file's first page; false when it does not open.
bool readFirstPage(const QString &path, QString *text)
{
    zel_document_s *doc = nullptr;
    if (zel_open_document(path.toUtf8().constData(), &doc, 0) != 0)
        return false;
    zel_set_show_params(doc, 1.0f, 0.0f);
    *text = readingText(pageGlyphs(doc, 1));
    zel_close_document(doc);
    return true;
}

QMap<QString, QString> expectedTexts()
{
    QMap<QString, QString> e;
    for (const char *step : {"1.3", "1.4", "1.5", "1.6", "2.0"})
        e[QString("d3-unit-column-rowstep%1").arg(step)] = kUnits;
    e["d3-yes-no-column-rowstep1.45"] =
        QString::fromUtf8("问题 回答\n是否已婚 是\n是否有子女 否\n是否购房 是\n是否购车 否");
    e["d4a-vertical-label-gap0.8char"] = e["d4a-vertical-label-gap1.2char"] = kPayer;
    e["d4b-wrapped-cell-plain-label"] = kSummary;
    e["d4b-wrapped-cell-spread-label"] = QString(kSummary).replace(QString::fromUtf8("摘要"), QString::fromUtf8("摘 要"));
    e["d4c-wrapped-cell-label-3.5char-away"] = e["d4c-wrapped-cell-label-4.5char-away"] = kSummary;
    for (const char *step : {"1.3", "1.5", "2.0"})
        e[QString("n1-unit-then-2digit-qty-close-rowstep%1").arg(step)] = kGoods;
    e["n1-unit-then-price-close-rowstep1.3"] =
        QString::fromUtf8("名称 单位金额\n办公椅 把 100.00\n打印机 台 200.00\n文件柜 个 300.00\n投影仪 套 400.00\n"
                          "矿泉水 箱 500.00");
    e["n1-yes-no-then-remark-close-rowstep1.3"] = e["n1-yes-no-then-remark-close-rowstep1.5"] = kChecks;
    QStringList note = {QString::fromUtf8("此联为客户留存的凭证")};
    for (int r = 1; r <= 8; r++)
        note << QString::fromUtf8("第%1项：内容内容内容%1").arg(r);
    e["n2-margin-note-right"] = lines(note);
    e["n2-vertical-label-between-rows"] =
        QString::fromUtf8("付款人\n户名 某某贸易有限公司\n账号 6200000000000001\n行名 某某银行某某支行");
    e["n3-form-labels4.2-values3.0-wrapped"] = e["n3-form-labels4.2-values3.5-wrapped-control"] = kLargeLabels;
    for (const char *name : {"n4-panels-gap35-title9", "n4-panels-gap45-inner-gap3", "n4-panels-gap45-inner-gap50"})
        e[name] = certificateThenItems();
    for (const char *name : {"n4b-certificate-beside-table-chance-baselines", "n4b-control-left-lines-1.5mm-lower"})
        e[name] = kPermit;
    e["n4b-control-without-three-chance-lines"] =
        QString(kPermit)
            .remove(QString::fromUtf8("编号420000202012394121\n"))
            .remove(QString::fromUtf8("特发此证\n"))
            .remove(QString::fromUtf8("发证机关某某省住房和城乡厅\n发证日期2020年10月9日\n"));
    const QString amount = QString::fromUtf8("\n金额 壹佰万元整");
    const QString payer = QString::fromUtf8("户名：上海某某电子有限公司\n账号：6226000100010001\n开户银行：某某银行某某支行");
    const QString payee = QString::fromUtf8("户名：天隆某某有限公司\n账号：6226000200020002\n开户银行：某某银行某某支行");
    e["n5-left-label-alone-control"] = QString::fromUtf8("付款人\n") + payer + amount;
    e["n5-right-label-alone-control"] = QString::fromUtf8("收款人\n") + payee + amount;
    // Two boxes side by side, one row band: both labels, then the rows
    // across both boxes, as two labelled boxes read whose rows meet.
    const QString rows = QString::fromUtf8("户名：上海某某电子有限公司 户名：天隆某某有限公司\n"
                                           "账号：6226000100010001 账号：6226000200020002\n"
                                           "开户银行：某某银行某某支行 开户银行：某某银行某某支行");
    const QString labels = QString::fromUtf8("付款人\n收款人\n");
    e["n5-two-vertical-labels-in-one-row-band"] = labels + rows + amount;
    // The receipt's title above them, spanning the right label's x in
    // another size, heads the page, not a column of cells: the same.
    const QString title = QString::fromUtf8("客户电子回单借\n");
    e["n11-two-vertical-labels-title-above-right-label"] = e["n11-two-vertical-labels-title-clear-control"] =
        title + e["n5-two-vertical-labels-in-one-row-band"];
    // A note down the right edge, one character an object, starting below
    // the last row beside the amount: after the rows, however near the
    // last row its first character starts, since it heads no row.
    const QString marginNote = QString::fromUtf8("\n本凭证作客户付款通知");
    e["n14-margin-note-3.56mm-below-last-row-kai"] = e["n14-margin-note-6mm-below-last-row-kai-control"] =
        title + labels + rows + marginNote + amount;
    e["n14-margin-note-3.56mm-below-last-row-no-labels"] = title + rows + marginNote + amount;
    // A spread label beside the rows of its box heads them: centred on
    // them (1.2 and 2.0 sizes apart), or its first character half a size
    // under the first row but starting beside it (1.5 sizes apart), as
    // the buyer's label of an invoice stands.
    for (const char *step : {"1.2size-control", "1.5size-control", "2.0size"})
        e[QString("n6-spread-vertical-label-step%1").arg(step)] = QString::fromUtf8("购买方\n") + kBuyer;
    for (const char *name : {"n7-two-columns-common-baselines-gap20", "n7-two-columns-common-baselines-gap8",
                             "n7-two-columns-half-step-offset-gap8"})
        e[name] = twoColumns();
    e["n8-value-1.02mm-below-its-label-control"] = e["n8-value-1.28mm-below-its-label"] = kAccounts;
    e["n10-three-columns-control"] = threeColumns(1, 0);
    e["n10-three-columns-middle-one-empty-line"] = threeColumns(1, 7);
    e["n10-three-columns-middle-top-half-empty"] = threeColumns(8, 0);
    // A label of two lines, its value centred on both in the next cell:
    // the whole label, then the value, however near the first line the
    // value stands.
    e["n12-two-line-label-value-1.23mm-below-first-line"] = e["n12-two-line-label-value-1.73mm-below-control"] =
        QString::fromUtf8("账号 13001618802050500872\n金额 (大写) 贰拾万壹仟零贰拾柒圆整\n类型 付款");
    // A diagram of folders whose left labels stand a gap away from the
    // rest, and a running head centred above it: the head first, wherever
    // it stands across the gap, then the diagram as it reads with the head
    // away.
    const QString diagram = QString::fromUtf8(
        "全宗号 门类代码\n年 度\nA001 WS 2017年\n正 文\nA001-WS.2017-Y-0001.001\n档 号\n"
        "A001-WS.2017-Y-0001 签发单\nA001-WS.2017-Y-0001.002\n档 号\n永 久 底 稿\n"
        "A001-WS.2017-Y-0002\nA001-WS.2017-Y-0001.003\nY\n档 号\n附 件\n"
        "A001-WS.2017-Y-0003\nA001-WS.2017-Y-0001.004\n电子文件\n归档目录.et\n正 文\n"
        "A001-WS.2017-D30-0001.001\n档 号\nA001-WS.2017-D30-0001 签发单\n定30年\n"
        "A001-WS.2017-D30-0001.002\n档 号\nD30\n底 稿\nA001-WS.2017-D30-0002\n"
        "A001-WS.2017-D30-0001.003\n档 号\n附 件\n电子文件\nA001-WS.2017-D30-0003\n"
        "归档目录.et A001-WS.2017-D30-0001.004\n5");
    e["n13-diagram-running-head-across-gap-control"] = e["n13-diagram-running-head-right-of-gap"] =
        QString::fromUtf8("某某市档案馆技术交流资料\n") + diagram;
    e["n15-three-columns-middle-below-picture-14-then-7"] = columnsBesidePicture(14);
    e["n15-three-columns-middle-below-picture-10-then-7"] = columnsBesidePicture(10);
    e["n15-three-columns-middle-below-picture-7-then-7-control"] = columnsBesidePicture(7);
    e["n16-seller-box-note-text-beside-name-row"] = invoiceWithNote(true);
    e["n16-seller-box-note-empty-control"] = invoiceWithNote(false);
    e["n9-text-panel-beside-cover-title14.8"] = e["n9-text-panel-beside-cover-title9-control"] = panelThenCover();
    return e;
}

// The real-geometry pages read here.
QMap<QString, QString> realGeometryTexts()
{
    QMap<QString, QString> e;
    e["n17-three-columns-beside-photo"] = magazinePage();
    return e;
}

} // namespace

class TestReadingOrderFixtures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { zel_library_init(1, 0); }
    void cleanupTestCase() { zel_library_release(); }
    void everyFixtureHasItsText();
    void fixtureReadsAsAPersonReadsIt_data();
    void fixtureReadsAsAPersonReadsIt();
    void columnsBesidePhotoWithoutSomeLines_data();
    void columnsBesidePhotoWithoutSomeLines();
};

void TestReadingOrderFixtures::everyFixtureHasItsText()
{
    const QString folder = fixtureFolder();
    if (folder.isEmpty())
        QSKIP("no reading-order fixtures: neither MIRVEX_FIXTURES nor the shared fixtures beside the samples");
    const QMap<QString, QString> expected = expectedTexts();
    for (const QFileInfo &f : QDir(folder).entryInfoList({"*.ofd"}, QDir::Files))
        QVERIFY2(expected.contains(f.completeBaseName()), qPrintable("no expected text for " + f.fileName()));
}

void TestReadingOrderFixtures::fixtureReadsAsAPersonReadsIt_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    for (const char *folder : {"reading-order", "real-geometry"}) {
        const QMap<QString, QString> expected =
            QString(folder) == "reading-order" ? expectedTexts() : realGeometryTexts();
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QTest::newRow(qPrintable(it.key())) << QString(folder) << it.key() << it.value();
    }
}

void TestReadingOrderFixtures::fixtureReadsAsAPersonReadsIt()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, text);
    const QString dir = fixtureFolder(folder);
    if (dir.isEmpty())
        QSKIP(qPrintable("no " + folder +
                         " fixtures: neither MIRVEX_FIXTURES nor the shared fixtures beside the samples"));
    const QString path = QDir(dir).filePath(name + ".ofd");
    QVERIFY2(QFile::exists(path), qPrintable(path));
    QString read;
    QVERIFY2(readFirstPage(path, &read), qPrintable(path));
    if (read != text)
        QFAIL(qUtf8Printable(difference(read, text)));
}

// The magazine page with its photo's caption, its footer or both left
// out: the columns beside the photo still part, whatever stands between
// or below them.
void TestReadingOrderFixtures::columnsBesidePhotoWithoutSomeLines_data()
{
    QTest::addColumn<QStringList>("ids"); // the TextObjects left out
    QTest::addColumn<QString>("text");
    const QStringList caption = {"1056"}, footer = {"1001", "1002", "1003"};
    QTest::newRow("without its caption") << caption << magazinePage(false, true);
    QTest::newRow("without its footer") << footer << magazinePage(true, false);
    QTest::newRow("without either") << caption + footer << magazinePage(false, false);
}

void TestReadingOrderFixtures::columnsBesidePhotoWithoutSomeLines()
{
    QFETCH(QStringList, ids);
    QFETCH(QString, text);
    const QString folder = fixtureFolder("real-geometry");
    if (folder.isEmpty())
        QSKIP("no real-geometry fixtures: neither MIRVEX_FIXTURES nor the shared fixtures beside the samples");
    QFile source(QDir(folder).filePath("n17-three-columns-beside-photo.ofd"));
    QVERIFY2(source.open(QIODevice::ReadOnly), qPrintable(source.fileName()));
    MirvexTest::Zip zip;
    int left = 0;
    for (const OfdTest::StoredEntry &e : OfdTest::storedEntries(source.readAll())) {
        QByteArray bytes = OfdTest::entryBytes(e);
        QVERIFY2(!bytes.isEmpty(), e.name.constData());
        if (e.name.endsWith("Content.xml")) {
            QString page = QString::fromUtf8(bytes);
            for (const QString &id : ids) {
                const int before = page.size();
                page.remove(QRegularExpression(QString("<ofd:TextObject ID=\"%1\".*?</ofd:TextObject>").arg(id)));
                left += page.size() < before;
            }
            bytes = page.toUtf8();
        }
        zip.add(QString::fromUtf8(e.name), bytes);
    }
    QCOMPARE(left, ids.size());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("page.ofd");
    QVERIFY(OfdTest::writeFile(path, zip.bytes()));
    QString read;
    QVERIFY(readFirstPage(path, &read));
    if (read != text)
        QFAIL(qUtf8Printable(difference(read, text)));
}

QTEST_GUILESS_MAIN(TestReadingOrderFixtures)
#include "tst_readingorderfixtures.moc"
