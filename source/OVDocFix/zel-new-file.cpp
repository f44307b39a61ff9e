/*
 * zel-new-file.cpp: writing a file whole, through a temporary file beside
 * it that is flushed and renamed over it.
 *
 * Temporary files are named ".mxsave-<pid>-XXXXXX", whatever the target's
 * name: a target whose name is close to the file system's limit can still
 * be saved, and a file left behind by a process that was killed is known
 * by its prefix and its process.  Before each new file, such leftovers of
 * processes that no longer run, untouched for an hour, are removed from the
 * folder; a live process's file is never touched.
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

/* The process that made a temporary file of ours, from its name; 0 when
 * the name is not one of ours. */
static pid_t engine_temp_owner(const char *name)
{
    const size_t n = sizeof kTempPrefix - 1;
    if (strncmp(name, kTempPrefix, n) != 0)
        return 0;
    char *end = nullptr;
    errno = 0;
    const long pid = strtol(name + n, &end, 10);
    if (errno != 0 || end == name + n || *end != '-' || pid <= 0 || pid != (pid_t)pid)
        return 0;
    return (pid_t)pid;
}

static bool engine_process_runs(pid_t pid)
{
    return kill(pid, 0) == 0 || errno != ESRCH;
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
        const pid_t owner = engine_temp_owner(e->d_name);
        if (owner == 0 || owner == getpid() || engine_process_runs(owner))
            continue;
        struct stat st;
        if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || now - st.st_mtime < kStaleAfterSeconds)
            continue;
        if (unlinkat(dfd, e->d_name, 0) == 0)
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

zel_result engine_begin_new_file(zel_document_s *doc, const char *target, engine_new_file *f)
{
    *f = engine_new_file();
    /* An existing file is replaced through its links, and keeps its mode. */
    f->target = realpath(target, nullptr);
    if (!f->target)
        f->target = strdup(target);
    const char *slash = f->target ? strrchr(f->target, '/') : nullptr;
    if (f->target)
        f->folder = !slash ? strdup(".") : slash == f->target ? strdup("/") : strndup(f->target, slash - f->target);
    if (!f->folder
        || asprintf(&f->tmp, "%s/%s%ld-XXXXXX", f->folder, kTempPrefix, (long)getpid()) < 0) {
        f->tmp = nullptr;
        engine_free_new_file(f);
        return engine_set_error(doc, ZEL_ERROR_MEMORY, nullptr);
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
