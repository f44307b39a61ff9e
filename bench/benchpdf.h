// A one-page PDF around a content stream, for the benchmarks that draw the
// same shapes from a PDF as from an OFD package.
#ifndef BENCHPDF_H
#define BENCHPDF_H

#include <cstdio>
#include <string>
#include <vector>

// `width` x `height` points (written as given), `content` the page's
// drawing operators, `resources` its resource dictionary, `more` further
// objects numbered from 5 and `page` more keys of the page's dictionary
// (its /Annots, say); the cross-reference table is exact.
inline std::string benchPdf(const std::string &width, const std::string &height, const std::string &content,
                            const std::string &resources, const std::vector<std::string> &more,
                            const std::string &page = std::string())
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + width + " " + height +
            "] /Contents 4 0 R /Resources " + resources + " " + page + " >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    objects.insert(objects.end(), more.begin(), more.end());
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); i++) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[24];
        snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

inline std::string benchOnePagePdf(const std::string &width, const std::string &height, const std::string &content,
                                   const std::string &resources = "<< >>")
{
    return benchPdf(width, height, content, resources, {});
}

// A stream object of `data` with the keys `dict` besides its length.
inline std::string benchPdfStream(const std::string &dict, const std::string &data)
{
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

#endif // BENCHPDF_H
