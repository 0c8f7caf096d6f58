/* The machine's side of a run's file writes: what a program under Wine cannot do itself, done
 * on descriptors of the very files the run made or looked at, never by a name that another
 * user could point elsewhere in the meantime. One per run, started by the run's first need
 * (see unix_side.cpp), and gone when the run is: it serves one private folder's pair of named
 * pipes and ends when the run's end of them closes, however the run ended.
 *
 * usage: ZW_UNIX_SIDE_FOLDER=FOLDER zw-unix-side
 * (FOLDER: new and empty, of this user's, closed to others' writes)
 *
 * A request is its fields, each ended by a zero byte, then an empty field; the answer is one
 * line, "ok ..." or "no WHY". Numbers are decimal.
 *   look PATH            what PATH is, its last part not followed:
 *                        "ok TYPE MODE UID GID LINKS DEVICE INODE OWN" (TYPE one of f d l p c b s,
 *                        MODE octal, OWN 1 when this user owns it)
 *   rights FOLDER TARGET TINODE WORK WINODE
 *                        gives WORK (empty, this user's, of one name) TARGET's group, extended
 *                        attributes (access lists among them) and mode, through descriptors
 *                        checked against the inode numbers the run sees on its open handles
 *   same FOLDER NAME INODE
 *                        "ok" when NAME in FOLDER is, without following it, that plain file
 *   trust PATH           "ok", or "no LINK" for the first symbolic link on the way to PATH's
 *                        file that another user made in a folder others may write (and whose
 *                        owner is not that folder's), which no write follows
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

/* How long the run has to open its end once the pipes are there. */
enum { kFirstRequestMs = 30000, kMaxFields = 8, kMaxRequest = 3 * PATH_MAX + 256 };

static char answer[PATH_MAX + 256];

static void Say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(answer, sizeof answer, format, args);
  va_end(args);
}

static int No(const char* why) {
  Say("no %s", why);
  return 0;
}

static char TypeOf(mode_t mode) {
  return S_ISREG(mode) ? 'f' : S_ISDIR(mode) ? 'd' : S_ISLNK(mode) ? 'l' : S_ISFIFO(mode) ? 'p'
       : S_ISCHR(mode) ? 'c' : S_ISBLK(mode) ? 'b' : 's';
}

static unsigned long long Number(const char* text, int* ok) {
  char* end = NULL;
  errno = 0;
  const unsigned long long n = strtoull(text, &end, 10);
  if (errno || end == text || *end) *ok = 0;
  return n;
}

static void Look(const char* path) {
  struct stat st;
  const int fd = open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 || fstat(fd, &st) != 0) {
    Say("no %s", strerror(errno));
    if (fd >= 0) close(fd);
    return;
  }
  close(fd);
  Say("ok %c %o %u %u %lu %llu %llu %d", TypeOf(st.st_mode), (unsigned)(st.st_mode & 07777), (unsigned)st.st_uid,
      (unsigned)st.st_gid, (unsigned long)st.st_nlink, (unsigned long long)st.st_dev, (unsigned long long)st.st_ino,
      st.st_uid == geteuid());
}

/* The folder the run names, held open: the files in it are found through it. (Its own name is
 * the one the run resolved at the start; the files' numbers, checked below, tell if it is no
 * longer theirs.) */
static int OpenFolder(const char* folder, struct stat* st) {
  const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0 && fstat(fd, st) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

/* name in the folder, not followed, as the plain file of that inode number on the folder's
 * device: nothing another user put under the name since passes. */
static int OpenChecked(int folder, const struct stat* fst, const char* name, const char* inode, int flags,
                       struct stat* st) {
  int ok = 1;
  const unsigned long long want = Number(inode, &ok);
  if (!ok || strchr(name, '/')) {
    errno = EINVAL;
    return -1;
  }
  const int fd = openat(folder, name, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode) || st->st_ino != want || st->st_dev != fst->st_dev) {
    close(fd);
    errno = ESTALE;
    return -1;
  }
  return fd;
}

/* A list of extended attribute names (each ended by a zero byte) of an open file. */
static ssize_t Names(int fd, char* list, size_t size) {
  const ssize_t n = flistxattr(fd, list, size);
  if (n < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP)) return 0;
  return n;
}

static int Listed(const char* list, ssize_t size, const char* name) {
  for (ssize_t at = 0; at < size; at += (ssize_t)strlen(list + at) + 1)
    if (strcmp(list + at, name) == 0) return 1;
  return 0;
}

/* Every extended attribute of from onto to, and none of to's own: an access list among them,
 * which a new file may have taken from its folder's default one. */
static int CarryAttributes(int from, int to) {
  static char have[65536], had[65536], value[65536];
  const ssize_t nHave = Names(from, have, sizeof have), nHad = Names(to, had, sizeof had);
  if (nHave < 0 || nHad < 0) return -1;
  for (ssize_t at = 0; at < nHad; at += (ssize_t)strlen(had + at) + 1)
    if (!Listed(have, nHave, had + at) && fremovexattr(to, had + at) != 0) return -1;
  for (ssize_t at = 0; at < nHave; at += (ssize_t)strlen(have + at) + 1) {
    const ssize_t n = fgetxattr(from, have + at, value, sizeof value);
    if (n < 0 || fsetxattr(to, have + at, value, (size_t)n, 0) != 0) return -1;
  }
  return 0;
}

static void Rights(char** f) {
  struct stat fst, tst, wst;
  const int folder = OpenFolder(f[1], &fst);
  if (folder < 0) {
    No(strerror(errno));
    return;
  }
  const int target = OpenChecked(folder, &fst, f[2], f[3], O_RDONLY, &tst);
  const int work = target < 0 ? -1 : OpenChecked(folder, &fst, f[4], f[5], O_RDWR, &wst);
  if (target < 0 || work < 0) {
    No(errno == ESTALE ? "a name is not the file the run opened (something replaced it)" : strerror(errno));
  } else if (wst.st_uid != geteuid() || wst.st_nlink != 1 || wst.st_size != 0) {
    No("the work file is not the run's new empty file");
  } else if ((wst.st_gid != tst.st_gid && fchown(work, (uid_t)-1, tst.st_gid) != 0) ||
             CarryAttributes(target, work) != 0 ||
             /* Last: a new group clears set-group-ID, and an access list sets the group bits. */
             fchmod(work, tst.st_mode & 07777) != 0) {
    No(strerror(errno));
  } else if (fstat(work, &wst) != 0 || (wst.st_mode & 07777) != (tst.st_mode & 07777) || wst.st_gid != tst.st_gid) {
    No("the work file did not take the rights");
  } else {
    Say("ok");
  }
  if (work >= 0) close(work);
  if (target >= 0) close(target);
  close(folder);
}

static void Same(char** f) {
  struct stat fst, st;
  const int folder = OpenFolder(f[1], &fst);
  const int fd = folder < 0 ? -1 : OpenChecked(folder, &fst, f[2], f[3], O_PATH, &st);
  if (fd < 0) No(errno == ESTALE ? "another file" : strerror(errno));
  else Say("ok");
  if (fd >= 0) close(fd);
  if (folder >= 0) close(folder);
}

/* Walks path as the system would, one part at a time, and judges each symbolic link before it
 * is followed, as Linux does in a sticky folder that anyone may write, here in any folder that
 * others may write (a group's project folder too). */
static void Trust(const char* path) {
  char rest[2 * PATH_MAX + 2], walked[PATH_MAX + 1] = "";
  if (path[0] != '/' || strlen(path) >= PATH_MAX) {
    No("not a full path");
    return;
  }
  snprintf(rest, sizeof rest, "%s", path);
  int folder = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  size_t at = 0;
  int links = 0;
  while (folder >= 0) {
    while (rest[at] == '/') ++at;
    if (!rest[at]) break;
    size_t end = at;
    while (rest[end] && rest[end] != '/') ++end;
    char part[NAME_MAX + 1];
    if (end - at > NAME_MAX) break;
    memcpy(part, rest + at, end - at);
    part[end - at] = 0;
    const int fd = openat(folder, part, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st, fst;
    if (fd < 0 || fstat(fd, &st) != 0) {
      if (fd >= 0) close(fd);
      break;  // nothing further to follow: what is missing is made by the write
    }
    const size_t w = strlen(walked);
    snprintf(walked + w, sizeof walked - w, "/%s", part);
    if (S_ISLNK(st.st_mode)) {
      if (fstat(folder, &fst) != 0 || ++links > 40) {
        close(fd);
        break;
      }
      if ((fst.st_mode & 0022) && st.st_uid != geteuid() && st.st_uid != fst.st_uid) {
        close(fd);
        close(folder);
        Say("no %s", walked);
        return;
      }
      char target[PATH_MAX + 1];
      const ssize_t n = readlinkat(fd, "", target, PATH_MAX);
      close(fd);
      if (n <= 0) break;
      target[n] = 0;
      char joined[sizeof rest];
      if (snprintf(joined, sizeof joined, "%s/%s", target, rest + end) >= (int)sizeof joined) break;
      memcpy(rest, joined, sizeof joined);
      at = 0;
      walked[w] = 0;
      if (target[0] == '/') {
        close(folder);
        folder = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        walked[0] = 0;
      }
      continue;
    }
    close(folder);
    folder = fd;
    at = end;
  }
  if (folder >= 0) close(folder);
  Say("ok");
}

static void Serve(char** f, int count) {
  if (count == 2 && strcmp(f[0], "look") == 0) Look(f[1]);
  else if (count == 6 && strcmp(f[0], "rights") == 0) Rights(f);
  else if (count == 4 && strcmp(f[0], "same") == 0) Same(f);
  else if (count == 2 && strcmp(f[0], "trust") == 0) Trust(f[1]);
  else No("not a request");
}

static int WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    data += n;
    size -= (size_t)n;
  }
  return 0;
}

int main(int argc, char** argv) {
  (void)argv;
  const char* dir = getenv("ZW_UNIX_SIDE_FOLDER");
  if (argc != 1 || !dir || !*dir) return 2;
  /* Nothing of the run's but the folder: its standard streams may be a pipe someone waits on. */
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
  }
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != null) close(fd);
  signal(SIGPIPE, SIG_IGN);
  /* The folder the run made for the pipes, of this user's and closed to others' writes (Wine
   * gives the group the owner's rights to read it), now closed to them altogether. Refused, it
   * goes, which tells the run at once. */
  struct stat st;
  const int folder = open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0 || fstat(folder, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 022) ||
      fchmod(folder, 0700) != 0) {
    rmdir(dir);
    return 3;
  }
  /* Open before they take their names, then "ready" (a plain file, which Wine looks at as
   * it does not at a pipe) made: a run that finds it opens both at once, and its opening
   * never waits for this end. */
  int requests = -1, answers = -1;
  if (mkfifoat(folder, "in.new", 0600) == 0 && mkfifoat(folder, "out.new", 0600) == 0) {
    requests = openat(folder, "in.new", O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    answers = openat(folder, "out.new", O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  }
  if (requests < 0 || answers < 0 || renameat(folder, "in.new", folder, "in") != 0 ||
      renameat(folder, "out.new", folder, "out") != 0 ||
      close(openat(folder, "ready", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)) != 0) {
    unlinkat(folder, "in.new", 0);
    unlinkat(folder, "out.new", 0);
    unlinkat(folder, "in", 0);
    unlinkat(folder, "out", 0);
    rmdir(dir);
    return 4;
  }

  static char buffer[kMaxRequest];
  size_t held = 0;
  int served = 0, status = 0;
  for (;;) {
    struct pollfd p = {requests, POLLIN, 0};
    const int ready = poll(&p, 1, served ? -1 : kFirstRequestMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;  // the run never came
    const ssize_t n = read(requests, buffer + held, sizeof buffer - held);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) break;  // the run has gone
    served = 1;
    held += (size_t)n;
    /* Whole requests: fields up to an empty one. */
    for (;;) {
      char* fields[kMaxFields];
      int count = 0;
      size_t at = 0;
      int whole = 0;
      while (at < held) {
        char* zero = memchr(buffer + at, 0, held - at);
        if (!zero) break;
        if (zero == buffer + at) {
          whole = 1;
          ++at;
          break;
        }
        if (count < kMaxFields) fields[count] = buffer + at;
        ++count;
        at = (size_t)(zero - buffer) + 1;
      }
      if (!whole) break;
      if (count > kMaxFields) No("not a request");
      else Serve(fields, count);
      const size_t length = strlen(answer);
      answer[length] = '\n';
      if (WriteAll(answers, answer, length + 1) != 0) {
        status = 6;
        goto end;
      }
      memmove(buffer, buffer + at, held - at);
      held -= at;
    }
    if (held == sizeof buffer) break;  // no request is this long
  }
end:
  unlinkat(folder, "ready", 0);
  unlinkat(folder, "in", 0);
  unlinkat(folder, "out", 0);
  rmdir(dir);
  return status;
}
