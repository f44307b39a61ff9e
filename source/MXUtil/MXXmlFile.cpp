#include "MXXmlFile.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>

bool MXXmlFile::save(const QString &path, const QDomDocument &doc)
{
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

QString MXXmlFile::keepAside(const QString &path)
{
    const int backups = 10;
    QString backup;
    for (int n = 1; n <= backups; ++n) {
        backup = n == 1 ? path + QStringLiteral(".bak") : path + QStringLiteral(".bak.%1").arg(n);
        if (!QFile::exists(backup))
            break;
        if (n == backups)
            QFile::remove(backup);
    }
    return QFile::rename(path, backup) ? backup : QString();
}
