// The preview's data document and its files: the data document built from
// DataRef and value rows, DataRef names checked as XML element names, data
// files read within a size limit, and the private folder the previews are
// written to (the ten newest kept, and any the program still has open).
#ifndef PREVIEWDATA_H
#define PREVIEWDATA_H

#include <QList>
#include <QPair>
#include <QString>
#include <functional>

class QDomDocument;

class PreviewData
{
public:
    static constexpr qint64 maxDataFileBytes = 256LL * 1024 * 1024;
    static constexpr int keptPreviews = 10;

    // Whether the text is an XML element name (no namespace prefix).
    static bool isElementName(const QString &name);
    // The first DataRef of the rows that is no element name, "" when all are.
    static QString firstInvalidName(const QList<QPair<QString, QString>> &rows);
    // Root "OrvantaOfdDesigner", Page pageID "1", one element per row with a
    // DataRef, in order.
    static void build(const QList<QPair<QString, QString>> &rows, QDomDocument *doc);

    enum FileResult { FileRead, FileBroken, FileWrongRoot, FileNotRegular };
    // Parses a data file of at most maxDataFileBytes (a larger one is
    // FileBroken) and checks its root.  A FIFO, device or folder is not
    // read (FileNotRegular).
    static FileResult readFile(const QString &path, QDomDocument *doc);

    // The previews' folder below the user's cache folder, made with mode
    // 0700 (and set to it); "" when it cannot be.
    static QString folder();
    // A name in the folder for a preview made now that no file has.
    static QString nextPath(const QString &folder);
    // Removes the previews beyond the newest `keep` of the folder, unless
    // isOpen says the program holds one.
    static void prune(const QString &folder, int keep, const std::function<bool(const QString &)> &isOpen);
};

#endif // PREVIEWDATA_H
