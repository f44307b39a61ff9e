#include "MXFailureText.h"

// Only the result codes are read from the engine's interface: this library
// does not link the engine.
#include "../OVDocFix/zel.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDevice>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString say(const char *text)
{
    return QCoreApplication::translate("MXFailureText", text);
}

// The numbers a user meets, in the order a text is searched for them.
const int kKnownErrors[] = {EROFS, EACCES, EPERM, ENOSPC, EDQUOT, ENOENT, ENOTDIR, EISDIR, ENXIO,
    ENODEV, ETXTBSY, EBUSY, EFBIG, ENAMETOOLONG, ELOOP, EMFILE, ENFILE, EIO, EEXIST, ENOMEM};

// The system error a text names, by the system's own wording of it (the
// same C library wrote both); 0 when it names none.
int namedError(const QString &text)
{
    int found = 0;
    int longest = 0;
    for (int error : kKnownErrors) {
        const QString words = QString::fromLocal8Bit(std::strerror(error));
        if (words.size() > longest && text.contains(words, Qt::CaseInsensitive)) {
            found = error;
            longest = words.size();
        }
    }
    return found;
}

} // namespace

QString MXUtil_errnoText(int error)
{
    switch (error) {
    case EROFS: return say("文件所在的磁盘是只读的，不能写入");
    case EACCES:
    case EPERM: return say("没有访问权限");
    case ENOSPC:
    case EDQUOT: return say("磁盘空间不足");
    case ENOENT: return say("文件或文件夹不存在");
    case ENOTDIR: return say("路径中有一项不是文件夹");
    case EISDIR:
    case ENXIO:
    case ENODEV: return say("不是普通文件");
    case ETXTBSY:
    case EBUSY: return say("文件正被其他程序使用");
    case EFBIG: return say("文件太大");
    case ENAMETOOLONG: return say("文件名太长");
    case ELOOP: return say("符号链接的层次太多");
    case EMFILE:
    case ENFILE: return say("打开的文件太多");
    case EIO: return say("读写磁盘时出错");
    case EEXIST: return say("文件已存在");
    case ENOMEM: return say("内存不足");
    default: return QString();
    }
}

QString MXUtil_reasonText(const QString &text)
{
    const int error = namedError(text);
    return error ? MXUtil_errnoText(error) : text.trimmed();
}

QString MXUtil_fileErrorText(const QFileDevice &file)
{
    if (file.error() == QFileDevice::NoError)
        return QString();
    if (const int error = namedError(file.errorString()))
        return MXUtil_errnoText(error);
    switch (file.error()) {
    case QFileDevice::ReadError: return say("读取文件时出错");
    case QFileDevice::WriteError: return say("写入文件时出错");
    case QFileDevice::ResourceError: return say("磁盘空间或系统资源不足");
    case QFileDevice::OpenError: return say("文件无法打开");
    case QFileDevice::RemoveError: return say("文件无法删除");
    case QFileDevice::RenameError: return say("文件无法改名");
    case QFileDevice::CopyError: return say("文件无法复制");
    case QFileDevice::ResizeError: return say("文件无法改变大小");
    case QFileDevice::PermissionsError: return say("没有访问权限");
    default: return say("读写文件时出错");
    }
}

QString MXUtil_damagedText()
{
    return say("文件已损坏，或不是可以打开的文档");
}

QString MXUtil_engineErrorText(int code, const QString &detail)
{
    const int error = namedError(detail);
    switch (code) {
    case ZEL_OK: return QString();
    case ZEL_ERROR_FORMAT:
    case ZEL_ERROR_DAMAGED: return MXUtil_damagedText();
    case ZEL_ERROR_PASSWORD: return say("文档有密码保护");
    case ZEL_ERROR_UNSUPPORTED: return say("这类文档不能这样处理");
    case ZEL_ERROR_MEMORY: return say("内存不足");
    case ZEL_ERROR_TOO_LARGE: return say("超出了大小限制");
    case ZEL_ERROR_READ_ONLY: return say("文件是只读文件，不能覆盖");
    case ZEL_ERROR_INCOMPLETE: return say("文件还没有完整收到");
    case ZEL_ERROR_CANCELLED: return say("已停止");
    case ZEL_ERROR_OPEN: return error ? MXUtil_errnoText(error) : say("文件无法读取");
    case ZEL_ERROR_SAVE: return error ? MXUtil_errnoText(error) : say("文档无法写入");
    default:
        if (error)
            return MXUtil_errnoText(error);
        // The sealing and verification refusals are the user's words already.
        for (const QChar c : detail) {
            if (c.unicode() > 0x7f)
                return detail.trimmed();
        }
        return say("处理文档时出错");
    }
}

QString MXUtil_readProblemText(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking: opening a FIFO the usual way waits for a writer.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const QString text = MXUtil_errnoText(errno);
        return text.isEmpty() ? say("文件无法读取") : text;
    }
    struct stat st;
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular ? QString() : MXUtil_errnoText(ENXIO);
}

QString MXUtil_pageListText(const QList<QPair<int, QString>> &pages, int shown)
{
    QStringList numbers;
    for (int i = 0; i < pages.size() && (shown <= 0 || i < shown); ++i)
        numbers << QString::number(pages.at(i).first);
    return numbers.join(QStringLiteral("、"));
}

QString MXUtil_drawnInPartText(const QString &reason)
{
    const QString text = reason.trimmed();
    const auto has = [&text](const char *words) { return text.contains(QLatin1String(words), Qt::CaseInsensitive); };
    const auto opens = [&text](const char *words) { return text.startsWith(QLatin1String(words), Qt::CaseInsensitive); };
    // The engine names the first thing it left out; the kinds a reader can
    // tell apart come first, the places it was found in (a seal, an
    // annotation) after them.
    if (has("its drawing was stopped"))
        return say("绘制已停止");
    if (has("ms of processor time"))
        return say("页面内容过多，未能在限定时间内画完");
    if (opens("seal picture"))
        return say("有印章图片过大，未画出");
    if (opens("image ") || has("(at a picture") || has("(at an image"))
        return say("有图片过大，未画出");
    if (has("memory budget") || has("MiB of pixels"))
        return say("内存不足，有内容未画出");
    if (opens("page cut short") && has(" objects"))
        return say("页面对象过多，只画出了一部分");
    if (has("units of drawing work"))
        return say("有对象过大，未画出");
    if (has("clips in force") || has("nested deeper") || has(" glyphs"))
        return say("有对象过于复杂，未画出");
    if (opens("annotation") || has("annotations on the page"))
        return say("有批注未画出");
    if (opens("seal"))
        return say("有印章未画出");
    // An object, a layer, a template or a resource the reader could not
    // read, or a part the renderer failed on.
    if (has("not drawn:") || has("cannot be read") || has("could not be drawn"))
        return say("有内容已损坏，未能画出");
    return say("有内容未画出");
}
