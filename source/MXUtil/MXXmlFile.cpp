#include "MXXmlFile.h"

#include "MXUserFile.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <limits>

bool MXXmlFile::save(const QString &path, const QDomDocument &doc)
{
    // The temporary file is renamed over the target: what is not a regular
    // file (a device or pipe, or a link to one) must not be the target.
    if (!MXUserFile::vet(path, std::numeric_limits<qint64>::max()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    {
        QTextStream stream(&file);
        stream.setCodec("UTF-8");
        // The DOM writer puts the declaration (with the stream's encoding)
        // before any content, but writes nothing at all for an empty document.
        if (!doc.hasChildNodes())
            stream << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        else
            doc.save(stream, 4, QDomNode::EncodingFromTextStream);
        stream.flush();
        if (stream.status() != QTextStream::Ok) {
            file.cancelWriting();
            return false;
        }
    }
    return file.commit();
}
