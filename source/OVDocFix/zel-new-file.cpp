/*
 * zel-new-file.cpp: writing a file whole, through a temporary file beside
 * it that is flushed and renamed over it.
 *
 * Temporary files are named ".mxsave-<pid>-s<start>-h<host>-XXXXXX",
 * whatever the target's name: a target whose name is close to the file
 * system's limit can still be saved, and a file left behind by a process
 * that was killed tells who wrote it.  <start> is the writer's start time
 * (in clock ticks since boot, as /proc gives it), so that a later process
 * that got the same number is not taken for the writer; <host> is a hash of
 * the machine's name, as a shared folder may be written from several
 * machines whose processes cannot be seen from here.
 *
 * Before each new file, the temporary files in the folder whose writer on
 * this machine is gone are removed at once.  Files of other machines, and
 * those named without start and machine (".mxsave-<pid>-XXXXXX", from
 * earlier versions), go only once their process does not run here and they
 * are an hour old.  A live writer's file is never touched.
 */
#include "zel-convert.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static const char kTempPrefix[] = ".mxsave-";
static const time_t kStaleAfterSeconds = 3600;

/* Who wrote a temporary file, from its name. */
struct engine_temp_writer {
    pid_t pid = 0; /* 0: not one of ours */
    bool named_fully = false; /* start and host are known */
    unsigned long long start = 0;
    unsigned long host = 0;
};

/* The start time of a process in clock ticks since boot (field 22 of
 * /proc/<pid>/stat); false when it cannot be read. */
static bool engine_process_start(pid_t pid, unsigned long long *start)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%ld/stat", (long)pid);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[1024];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0)
        return false;
    text[n] = 0;
    /* The command name (field 2) may hold blanks and parentheses: count
     * from the last ')'. */
    const char *p = strrchr(text, ')');
    if (!p)
        return false;
    for (int field = 2; field < 22 && p; ++field)
        p = strchr(p + 1, ' ');
    if (!p)
        return false;
    char *end = nullptr;
    errno = 0;
    *start = strtoull(p + 1, &end, 10);
    return errno == 0 && end != p + 1;
}

static unsigned long engine_host_hash(void)
{
    char name[256] = {0};
    if (gethostname(name, sizeof name - 1) != 0)
        return 0;
    unsigned long h = 2166136261UL; /* FNV-1a, 32 bits */
    for (const char *c = name; *c; ++c)
        h = ((h ^ (unsigned char)*c) * 16777619UL) & 0xffffffffUL;
    return h;
}

static engine_temp_writer engine_temp_owner(const char *name)
{
    engine_temp_writer w;
    const size_t n = sizeof kTempPrefix - 1;
    if (strncmp(name, kTempPrefix, n) != 0)
        return w;
    char *end = nullptr;
    errno = 0;
    const long pid = strtol(name + n, &end, 10);
    if (errno != 0 || end == name + n || *end != '-' || pid <= 0 || pid != (pid_t)pid)
        return w;
    w.pid = (pid_t)pid;
    const char *p = end + 1;
    if (*p != 's')
        return w;
    errno = 0;
    const unsigned long long start = strtoull(p + 1, &end, 10);
    if (errno != 0 || end == p + 1 || strncmp(end, "-h", 2) != 0)
        return w;
    p = end + 2;
    errno = 0;
    const unsigned long host = strtoul(p, &end, 16);
    if (errno != 0 || end == p || *end != '-')
        return w;
    w.named_fully = true;
    w.start = start;
    w.host = host;
    return w;
}

static bool engine_process_runs(pid_t pid)
{
    return kill(pid, 0) == 0 || errno != ESRCH;
}

/* Whether the writer of a temporary file is gone for certain: only for a
 * file named by this machine, whose process does not run, or runs with
 * another start time (the number was given to a later process). */
static bool engine_writer_gone(const engine_temp_writer &w)
{
    if (!w.named_fully || w.host != engine_host_hash())
        return false;
    if (!engine_process_runs(w.pid))
        return true;
    unsigned long long start = 0;
    return engine_process_start(w.pid, &start) && start != w.start;
}

extern "C" ZEL_API int zel_remove_stale_temp_files(const char *folder)
{
    int removed = 0;
    int dfd = folder ? open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    DIR *dir = dfd >= 0 ? fdopendir(dfd) : nullptr;
    if (!dir) {
        if (dfd >= 0)
            close(dfd);
        return 0;
    }
    const time_t now = time(nullptr);
    while (struct dirent *e = readdir(dir)) {
        const engine_temp_writer w = engine_temp_owner(e->d_name);
        if (w.pid == 0 || w.pid == getpid())
            continue;
        struct stat st;
        if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        const bool gone = engine_writer_gone(w)
            || (!engine_process_runs(w.pid) && now - st.st_mtime >= kStaleAfterSeconds);
        if (gone && unlinkat(dfd, e->d_name, 0) == 0)
            ++removed;
    }
    closedir(dir);
    return removed;
}

/* The folder a new file for target is written in: target's, links
 * followed; null when memory runs out. */
static char *engine_new_file_folder(const char *target, char **resolved)
{
    *resolved = realpath(target, nullptr);
    if (!*resolved)
        *resolved = strdup(target);
    const char *slash = *resolved ? strrchr(*resolved, '/') : nullptr;
    if (!*resolved)
        return nullptr;
    return !slash ? strdup(".") : slash == *resolved ? strdup("/") : strndup(*resolved, slash - *resolved);
}

extern "C" ZEL_API int zel_remove_own_temp_files(const char *target)
{
    if (!target || !*target)
        return 0;
    char *resolved = nullptr;
    char *folder = engine_new_file_folder(target, &resolved);
    free(resolved);
    const int dfd = folder ? open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    free(folder);
    DIR *dir = dfd >= 0 ? fdopendir(dfd) : nullptr;
    if (!dir) {
        if (dfd >= 0)
            close(dfd);
        return 0;
    }
    unsigned long long start = 0;
    const bool started = engine_process_start(getpid(), &start);
    const unsigned long host = engine_host_hash();
    int removed = 0;
    while (struct dirent *e = readdir(dir)) {
        const engine_temp_writer w = engine_temp_owner(e->d_name);
        /* Only names this process gives: the same number with another
         * start or machine is another writer's. */
        if (w.pid != getpid() || !w.named_fully || w.host != host || w.start != (started ? start : 0ULL))
            continue;
        struct stat st;
        if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && unlinkat(dfd, e->d_name, 0) == 0)
            ++removed;
    }
    closedir(dir);
    return removed;
}

static void engine_free_new_file(engine_new_file *f)
{
    if (f->fd >= 0)
        close(f->fd);
    f->fd = -1;
    free(f->target);
    free(f->folder);
    free(f->tmp);
    f->target = f->folder = f->tmp = nullptr;
}

bool engine_is_read_only(const char *file)
{
    struct stat st;
    if (stat(file, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    /* The owner's own bit counts even for root, who could write anyway. */
    if (st.st_uid == geteuid())
        return (st.st_mode & S_IWUSR) == 0;
    return faccessat(AT_FDCWD, file, W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

/* Whether the rename may put a new file where `path` is: nothing there
 * yet, a regular file, or a folder (which the rename itself refuses).  A
 * device, FIFO or socket, or a link left (one realpath could not follow),
 * would be replaced by a regular file: a write onto /dev/null through a
 * link would replace the system's device node. */
static bool engine_may_replace(const char *path)
{
    struct stat st;
    if (lstat(path, &st) != 0)
        return true; /* a new name; or what makes the write fail says why */
    return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
}

static zel_result engine_refuse_special(zel_document_s *doc, const char *target)
{
    return engine_set_error(doc, ZEL_ERROR_SAVE, "%s: 不是普通文件", target);
}

zel_result engine_begin_new_file(zel_document_s *doc, const char *target, engine_new_file *f)
{
    *f = engine_new_file();
    unsigned long long start = 0;
    /* An existing file is replaced through its links, and keeps its mode. */
    f->folder = engine_new_file_folder(target, &f->target);
    if (!f->folder
        || asprintf(&f->tmp, "%s/%s%ld-s%llu-h%08lx-XXXXXX", f->folder, kTempPrefix, (long)getpid(),
               engine_process_start(getpid(), &start) ? start : 0ULL, engine_host_hash()) < 0) {
        f->tmp = nullptr;
        engine_free_new_file(f);
        return engine_set_error(doc, ZEL_ERROR_MEMORY, nullptr);
    }
    if (!engine_may_replace(f->target)) {
        engine_free_new_file(f);
        return engine_refuse_special(doc, target);
    }
    zel_remove_stale_temp_files(f->folder);
    struct stat st;
    f->mode = stat(f->target, &st) == 0 ? (st.st_mode & 07777) : engine_new_file_mode();
    f->fd = mkostemp(f->tmp, O_CLOEXEC);
    if (f->fd < 0) {
        zel_result rc = engine_set_error(doc, ZEL_ERROR_SAVE, "%s: %s", target, strerror(errno));
        engine_free_new_file(f);
        return rc;
    }
    return ZEL_OK;
}

zel_result engine_commit_new_file(zel_document_s *doc, engine_new_file *f)
{
    zel_result rc = ZEL_OK;
    if (fchmod(f->fd, f->mode) != 0 || fsync(f->fd) != 0)
        rc = engine_set_error(doc, ZEL_ERROR_SAVE, "%s: %s", f->tmp, strerror(errno));
    int fd = f->fd;
    f->fd = -1;
    if (close(fd) != 0 && rc == ZEL_OK)
        rc = engine_set_error(doc, ZEL_ERROR_SAVE, "%s: %s", f->tmp, strerror(errno));
    /* What the name is now, just before it is replaced: the writing took
     * long enough for it to have become something else. */
    if (rc == ZEL_OK && !engine_may_replace(f->target))
        rc = engine_refuse_special(doc, f->target);
    if (rc == ZEL_OK && rename(f->tmp, f->target) != 0)
        rc = engine_set_error(doc, ZEL_ERROR_SAVE, "%s: %s", f->target, strerror(errno));
    if (rc != ZEL_OK) {
        unlink(f->tmp);
    } else {
        /* Makes the rename durable; failure here does not undo the save. */
        int dir = open(f->folder, O_RDONLY | O_DIRECTORY);
        if (dir >= 0) {
            fsync(dir);
            close(dir);
        }
    }
    engine_free_new_file(f);
    return rc;
}

void engine_abandon_new_file(engine_new_file *f)
{
    if (f->tmp)
        unlink(f->tmp);
    engine_free_new_file(f);
}

bool engine_same_file(const char *a, const char *b)
{
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
