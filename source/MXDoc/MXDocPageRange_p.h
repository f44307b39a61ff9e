#ifndef MXDOCPAGERANGE_P_H
#define MXDOCPAGERANGE_P_H

#include <QString>
#include <QVector>

// The list form of a page-range text ("1,3,5-7"): the distinct pages from 1
// to pageCount that it names, in the order in which the text first names
// them.  Parts are separated by ","; a part with one "-" is a range a-b that
// covers max(min(a, b), 1) up to min(b, pageCount); any other part is one
// page number.  Pieces that are not decimal integers read as 0; parts that
// name no page are skipped.
//
// Runs in time of the text plus the pages named (never of the page count):
// pages already taken are jumped over by runs, so long or repeated ranges
// cost nothing twice.
QVector<int> mxdocListedPages(const QString &desc, int pageCount);

#endif // MXDOCPAGERANGE_P_H
