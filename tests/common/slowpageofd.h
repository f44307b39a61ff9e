// A small OFD package whose first page takes seconds of processor time to
// draw in many light calls, so that neither the weight of one call nor the
// object count stops it, only the drawing's clock or an abort: a red square
// at 10..30 mm, then `fills` fills of the whole 100 x 100 mm page in blue
// (a composite unit of one fill used ten times, ten times over, so the
// package stays a few kilobytes; a fill counts as about two objects of
// the page's 100,000), then a red square at 60..80 mm, which is missing
// when the page is cut short.  Page 2 holds the red square at
// 10..30 mm alone and draws at once.
#ifndef SLOWPAGEOFD_H
#define SLOWPAGEOFD_H

#include "textdocs.h"

#include <QByteArray>
#include <QString>

namespace MirvexTest {

inline QByteArray slowPageOfd(int fills)
{
    const auto square = [](int id, int at, const char *colour) {
        return QStringLiteral("<ofd:PathObject ID=\"%1\" Boundary=\"%2 %2 20 20\" Fill=\"true\" Stroke=\"false\">"
                              "<ofd:FillColor Value=\"%3\"/><ofd:AbbreviatedData>M 0 0 L 20 0 L 20 20 L 0 20 C"
                              "</ofd:AbbreviatedData></ofd:PathObject>")
            .arg(id)
            .arg(at)
            .arg(QLatin1String(colour));
    };
    const auto use = [](int unit, int times) {
        return QStringLiteral("<ofd:CompositeObject ID=\"70\" ResourceID=\"%1\" Boundary=\"0 0 100 100\"/>")
            .arg(unit)
            .repeated(times);
    };
    // Unit 60 is one fill; unit 60 + k, 10^k of them.
    QString units = QStringLiteral("<ofd:CompositeGraphicUnit ID=\"60\" Width=\"100\" Height=\"100\"><ofd:Content>"
                                   "<ofd:PathObject ID=\"71\" Boundary=\"0 0 100 100\" Fill=\"true\" "
                                   "Stroke=\"false\"><ofd:FillColor Value=\"0 0 255\"/><ofd:AbbreviatedData>M 0 0 "
                                   "L 100 0 L 100 100 L 0 100 C</ofd:AbbreviatedData></ofd:PathObject>"
                                   "</ofd:Content></ofd:CompositeGraphicUnit>");
    for (int k = 1; k <= 3; k++)
        units += QStringLiteral("<ofd:CompositeGraphicUnit ID=\"%1\" Width=\"100\" Height=\"100\"><ofd:Content>%2"
                                "</ofd:Content></ofd:CompositeGraphicUnit>")
                     .arg(60 + k)
                     .arg(use(59 + k, 10));
    QString slow = square(6, 10, "255 0 0");
    int left = fills;
    for (int k = 3; k >= 0; k--) {
        int size = 1;
        for (int i = 0; i < k; i++)
            size *= 10;
        slow += use(60 + k, left / size);
        left %= size;
    }
    slow += square(7, 60, "255 0 0");
    return ofdUnitPages({{2, slow}, {2, square(6, 10, "255 0 0")}}, 99, 0, QByteArray(),
                        QStringLiteral("<ofd:CompositeGraphicUnits>%1</ofd:CompositeGraphicUnits>").arg(units));
}

} // namespace MirvexTest

#endif
