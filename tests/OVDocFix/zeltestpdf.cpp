// Helpers shared by the engine tests (see zeltestpdf.h).
#include "zeltestpdf.h"

#include <QDir>
#include <QFile>
#include <QList>

namespace {

// Builds a PDF from its objects' bodies (numbered from 1) with a correct
// cross-reference table.
QByteArray buildPdf(const QList<QByteArray> &objects)
{
    QByteArray pdf = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    QList<int> offsets;
    for (int i = 0; i < objects.size(); i++) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    int xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (int off : offsets)
        pdf += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QByteArray stream(const QByteArray &content)
{
    return "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
           "\nendstream";
}

} // namespace

QByteArray zeltestFixturePdf()
{
    // Page pixels (x, y down) to points: x * 0.75, 432 - y * 0.75.
    const QByteArray page1 = "1 0 0 rg 72 252 144 144 re f\n"   // red
                             "0 1 0 rg 360 216 144 144 re f\n"  // green
                             "0 0 1 rg 144 36 288 144 re f\n";  // blue
    const QByteArray page2 = "0 0 0 rg 72 72 72 72 re f\n";
    const QByteArray page3 = "1 0 0 rg 100 100 50 50 re f\n";
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 576 432] /Resources << >> /Contents 4 0 R >>",
        stream(page1),
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276 841.89] /Resources << >> "
        "/Contents 6 0 R >>",
        stream(page2),
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 300] /CropBox [50 50 350 250] "
        "/Rotate 90 /Resources << >> /Contents 8 0 R >>",
        stream(page3),
    };
    return buildPdf(objects);
}

bool zeltestWriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QImage zeltestRender(fz_page_s *page, const QRectF &area, float zoom, float rotation, zel_result *rc)
{
    zel_pixmap *pix = nullptr;
    zel_result r = zel_page_get_custom_pixmap(page, &pix, area.x(), area.y(), area.width(),
                                              area.height(), zoom, rotation);
    if (rc)
        *rc = r;
    if (r != 0 || !pix)
        return QImage();
    const int w = zel_pixmap_get_width(pix), h = zel_pixmap_get_height(pix);
    QImage image(zel_pixmap_get_data(pix), w, h, w * 4, QImage::Format_ARGB32_Premultiplied);
    QImage copy = image.copy();
    zel_drop_pixmap(nullptr, pix);
    return copy;
}

QImage zeltestRenderPage(zel_document_s *doc, int number, float zoom, float rotation)
{
    int32_t box[4] = {0, 0, 0, 0};
    if (zel_document_get_page_box(doc, number, 0, box) != 0)
        return QImage();
    fz_page_s *page = zel_load_page(doc, number);
    QImage image = zeltestRender(page, QRectF(box[0], box[1], box[2] - box[0], box[3] - box[1]),
                                 zoom, rotation);
    zel_drop_page(page);
    return image;
}

QString zeltestSamplesDir()
{
    QString dir = qEnvironmentVariable("MIRVEX_SAMPLES");
    if (dir.isEmpty())
        dir = QStringLiteral(MIRVEX_SOURCE_DIR "/../shared/samples");
    return QDir(dir).absolutePath();
}
