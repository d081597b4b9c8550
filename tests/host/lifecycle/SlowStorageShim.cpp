// Preloaded into a test host (LD_PRELOAD) to stand in for storage that answers slowly or not at
// all, as a network home or a link to an unreachable mount does. Chosen by the environment:
//
//   KG_STAT_BLOCK=<path>        a stat of that path, or of anything below it, never returns
//                               (it sleeps an hour at a time)
//   KG_STAT_SLOW=<path>         a stat of anything below it first sleeps KG_STAT_SLOW_US
//   KG_STAT_SLOW_US=<micros>    (default 120)
//   KG_STAT_HOLD=<path>         a stat of that path, or of anything below it, waits until the
//   KG_STAT_HOLD_UNTIL=<file>   file exists (a host lets storage answer at a moment of its
//                               choosing), KG_STAT_HOLD_MAX_MS at most (default 20000), so that
//                               a test that never creates the file fails rather than hangs
//   KG_STAT_HOLD_MET=<file>     created when a stat first waits: the host knows the storage is
//                               holding someone up before it lets it answer
//   KG_FAKE_DIR=<path>          an existing empty folder that lists KG_FAKE_DIR_ENTRIES regular
//   KG_FAKE_DIR_ENTRIES=<n>     files more ("e000000" ...), which stat as empty files: a large
//                               folder without creating its files
//
// Every stat entry point of glibc 2.36 a program may reach is covered: the plain ones (stat,
// lstat, fstatat, their 64 forms, statx) and the older __xstat family that code built against
// glibc before 2.33 calls. Calls inside glibc itself (realpath) do not pass through here.

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace
{
struct Config
{
    std::string block, slow, fake, hold, holdUntil, holdMet;
    long slowMicros = 120;
    long fakeEntries = 0;
    long holdMaxMs = 20000;

    Config()
    {
        const auto text = [] (const char* name) {
            const char* v = std::getenv (name);
            return std::string (v != nullptr ? v : "");
        };
        block = text ("KG_STAT_BLOCK");
        slow = text ("KG_STAT_SLOW");
        fake = text ("KG_FAKE_DIR");
        hold = text ("KG_STAT_HOLD");
        holdUntil = text ("KG_STAT_HOLD_UNTIL");
        holdMet = text ("KG_STAT_HOLD_MET");
        if (const auto ms = text ("KG_STAT_HOLD_MAX_MS"); ! ms.empty())
            holdMaxMs = std::atol (ms.c_str());
        if (const auto us = text ("KG_STAT_SLOW_US"); ! us.empty())
            slowMicros = std::atol (us.c_str());
        if (const auto n = text ("KG_FAKE_DIR_ENTRIES"); ! n.empty())
            fakeEntries = std::atol (n.c_str());
    }
};

const Config& config()
{
    static const Config c;
    return c;
}

bool below (const char* path, const std::string& prefix)
{
    if (prefix.empty() || path == nullptr)
        return false;
    const auto n = prefix.size();
    return std::strncmp (path, prefix.c_str(), n) == 0 && (path[n] == '\0' || path[n] == '/');
}

/** A path given relative to a folder descriptor, made absolute where it can be. */
std::string absolute (int dirfd, const char* path)
{
    if (path == nullptr)
        return {};
    if (path[0] == '/' || dirfd == AT_FDCWD)
    {
        if (path[0] == '/')
            return path;
        char cwd[4096];
        return getcwd (cwd, sizeof cwd) != nullptr ? std::string (cwd) + "/" + path : std::string (path);
    }
    char link[64], target[4096];
    std::snprintf (link, sizeof link, "/proc/self/fd/%d", dirfd);
    const auto len = readlink (link, target, sizeof target - 1);
    if (len <= 0)
        return path;
    target[len] = '\0';
    return std::string (target) + (path[0] != '\0' ? std::string ("/") + path : std::string());
}

/** Delays as configured; true when the path is one of the fake folder's made-up entries. */
bool delay (const std::string& path)
{
    const auto& c = config();
    if (below (path.c_str(), c.block))
        for (;;)
            sleep (3600);
    if (below (path.c_str(), c.slow))
        usleep ((useconds_t) c.slowMicros);
    // access() and open(), not stat(): a check through stat() would come back here.
    if (! c.holdUntil.empty() && below (path.c_str(), c.hold))
        for (long waited = 0; access (c.holdUntil.c_str(), F_OK) != 0 && waited < c.holdMaxMs; waited += 2)
        {
            if (waited == 0 && ! c.holdMet.empty())
                close (open (c.holdMet.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
            usleep (2000);
        }
    return ! c.fake.empty() && path.size() > c.fake.size() + 1 && below (path.c_str(), c.fake)
           && path.compare (c.fake.size() + 1, 1, "e") == 0 && path.find ('/', c.fake.size() + 1) == std::string::npos;
}

template <typename Stat>
int fakeFile (Stat* st)
{
    std::memset (st, 0, sizeof *st);
    st->st_mode = S_IFREG | 0644;
    st->st_nlink = 1;
    st->st_ino = 1;
    return 0;
}

template <typename Fn>
Fn next (const char* name)
{
    return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
}

// The fake folder's open listings and how many made-up entries each has given.
std::mutex listingsLock;
std::unordered_map<DIR*, long> listings;

void remember (DIR* d, const std::string& path)
{
    if (d != nullptr && ! config().fake.empty() && path == config().fake && config().fakeEntries > 0)
    {
        const std::lock_guard<std::mutex> g (listingsLock);
        listings[d] = 0;
    }
}

/** The next made-up name for a listing of the fake folder, or false when it has given all. */
bool nextFakeName (DIR* d, char* name, size_t size)
{
    const std::lock_guard<std::mutex> g (listingsLock);
    const auto it = listings.find (d);
    if (it == listings.end() || it->second >= config().fakeEntries)
        return false;
    std::snprintf (name, size, "e%06ld", it->second++);
    return true;
}
} // namespace

extern "C"
{
#define KG_PATH_STAT(fn, StatT)                                                            \
    int fn (const char* path, StatT* st)                                                   \
    {                                                                                      \
        static const auto real = next<int (*) (const char*, StatT*)> (#fn);                \
        if (delay (absolute (AT_FDCWD, path)))                                             \
            return fakeFile (st);                                                          \
        return real (path, st);                                                            \
    }
KG_PATH_STAT (stat, struct stat)
KG_PATH_STAT (stat64, struct stat64)
KG_PATH_STAT (lstat, struct stat)
KG_PATH_STAT (lstat64, struct stat64)
#undef KG_PATH_STAT

#define KG_AT_STAT(fn, StatT)                                                              \
    int fn (int dirfd, const char* path, StatT* st, int flags)                             \
    {                                                                                      \
        static const auto real = next<int (*) (int, const char*, StatT*, int)> (#fn);      \
        if (delay (absolute (dirfd, path)))                                                \
            return fakeFile (st);                                                          \
        return real (dirfd, path, st, flags);                                              \
    }
KG_AT_STAT (fstatat, struct stat)
KG_AT_STAT (fstatat64, struct stat64)
#undef KG_AT_STAT

#define KG_XSTAT(fn, StatT)                                                                \
    int fn (int ver, const char* path, StatT* st)                                          \
    {                                                                                      \
        static const auto real = next<int (*) (int, const char*, StatT*)> (#fn);           \
        if (delay (absolute (AT_FDCWD, path)))                                             \
            return fakeFile (st);                                                          \
        return real (ver, path, st);                                                       \
    }
KG_XSTAT (__xstat, struct stat)
KG_XSTAT (__xstat64, struct stat64)
KG_XSTAT (__lxstat, struct stat)
KG_XSTAT (__lxstat64, struct stat64)
#undef KG_XSTAT

#define KG_FXSTATAT(fn, StatT)                                                             \
    int fn (int ver, int dirfd, const char* path, StatT* st, int flags)                    \
    {                                                                                      \
        static const auto real = next<int (*) (int, int, const char*, StatT*, int)> (#fn); \
        if (delay (absolute (dirfd, path)))                                                \
            return fakeFile (st);                                                          \
        return real (ver, dirfd, path, st, flags);                                         \
    }
KG_FXSTATAT (__fxstatat, struct stat)
KG_FXSTATAT (__fxstatat64, struct stat64)
#undef KG_FXSTATAT

int statx (int dirfd, const char* path, int flags, unsigned int mask, struct statx* st)
{
    static const auto real = next<int (*) (int, const char*, int, unsigned int, struct statx*)> ("statx");
    if (delay (absolute (dirfd, path)))
    {
        std::memset (st, 0, sizeof *st);
        st->stx_mask = STATX_BASIC_STATS;
        st->stx_mode = S_IFREG | 0644;
        st->stx_nlink = 1;
        st->stx_ino = 1;
        return 0;
    }
    return real (dirfd, path, flags, mask, st);
}

DIR* opendir (const char* path)
{
    static const auto real = next<DIR* (*) (const char*)> ("opendir");
    auto* d = real (path);
    remember (d, absolute (AT_FDCWD, path));
    return d;
}

DIR* fdopendir (int fd)
{
    static const auto real = next<DIR* (*) (int)> ("fdopendir");
    auto* d = real (fd);
    remember (d, absolute (fd, ""));
    return d;
}

int closedir (DIR* d)
{
    static const auto real = next<int (*) (DIR*)> ("closedir");
    {
        const std::lock_guard<std::mutex> g (listingsLock);
        listings.erase (d);
    }
    return real (d);
}

struct dirent* readdir (DIR* d)
{
    static const auto real = next<struct dirent* (*) (DIR*)> ("readdir");
    static thread_local struct dirent made;
    if (nextFakeName (d, made.d_name, sizeof made.d_name))
    {
        made.d_ino = 1;
        made.d_type = DT_REG;
        return &made;
    }
    return real (d);
}

struct dirent64* readdir64 (DIR* d)
{
    static const auto real = next<struct dirent64* (*) (DIR*)> ("readdir64");
    static thread_local struct dirent64 made;
    if (nextFakeName (d, made.d_name, sizeof made.d_name))
    {
        made.d_ino = 1;
        made.d_type = DT_REG;
        return &made;
    }
    return real (d);
}
}
