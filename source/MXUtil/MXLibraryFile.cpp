/*
 * Compares the ELF program headers of a library with the file's real size, without loading it. The
 * leading bytes are read once, checked for magic and byte order, and then handed to the template
 * for the 32-bit or 64-bit layout. An empty answer means either that the segments fit or that the
 * file is not judged here, as when it cannot be opened.
 */
#include "MXLibraryFile.h"

#include <QFile>

#include <elf.h>

#include <cstring>

namespace {

template <typename Header, typename ProgramHeader>
QString segmentReason(QFile &file, const unsigned char *ident)
{
    Header header;
    std::memcpy(&header, ident, sizeof header);
    const qint64 size = file.size();
    if (header.e_phentsize != sizeof(ProgramHeader))
        return QString();
    // Widened to 64 bits before the sum, so 32-bit fields cannot wrap. Nine 56-byte entries at
    // offset 64 end at 568.
    const qint64 tableEnd
        = qint64(header.e_phoff) + qint64(header.e_phnum) * qint64(sizeof(ProgramHeader));
    if (header.e_phoff == 0 || tableEnd > size)
        return QStringLiteral("the library file is truncated");
    if (!file.seek(qint64(header.e_phoff)))
        return QStringLiteral("the library file cannot be read");
    for (int i = 0; i < header.e_phnum; ++i) {
        ProgramHeader segment;
        if (file.read(reinterpret_cast<char *>(&segment), sizeof segment) != qint64(sizeof segment))
            return QStringLiteral("the library file cannot be read");
        // The size in the file counts, not the size in memory, which may be larger for zero-filled
        // data that has no bytes in the file.
        if (segment.p_type == PT_LOAD && qint64(segment.p_offset) + qint64(segment.p_filesz) > size)
            return QStringLiteral("the library file is truncated");
    }
    return QString();
}

} // namespace

QString MXLibraryFile::truncationReason(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Sized for the 64-bit header, the larger of the two, so one read serves both classes.
    unsigned char ident[sizeof(Elf64_Ehdr)] = {};
    const qint64 got = file.read(reinterpret_cast<char *>(ident), sizeof ident);
    if (got < EI_NIDENT || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return QString();
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // With the other byte order the header fields would be read with their bytes swapped.
    if (ident[EI_DATA] != ELFDATA2LSB)
        return QString();
#else
    if (ident[EI_DATA] != ELFDATA2MSB)
        return QString();
#endif
    if (ident[EI_CLASS] == ELFCLASS64)
        return got < qint64(sizeof(Elf64_Ehdr))
            ? QStringLiteral("the library file is truncated")
            : segmentReason<Elf64_Ehdr, Elf64_Phdr>(file, ident);
    if (ident[EI_CLASS] == ELFCLASS32)
        return got < qint64(sizeof(Elf32_Ehdr))
            ? QStringLiteral("the library file is truncated")
            : segmentReason<Elf32_Ehdr, Elf32_Phdr>(file, ident);
    return QString();
}

