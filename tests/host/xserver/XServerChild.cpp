// A host without a display: DISPLAY unset, the built module loaded, an instance created and
// started, as a headless host (a render server, a command-line DAW) does. The program watches
// every connection this process makes to an X server by standing in for connect(), which the
// X libraries call through the process's symbol table.
//
//   plugin_xserver_child vst3|vst2 <module> refuse
//   plugin_xserver_child vst3|vst2 <module> redirect <display number>
//
// refuse: every X connection fails at once, so that no X server of this machine is reached.
// redirect: X connections go to the given display instead (the test's own server). Once the
// module runs, the child prints "ready" and waits for a line on its input; the test stops that
// server meanwhile. The child then goes on hosting for two seconds and reports how busy the
// module's event loop was: it stands in for poll() as well and counts the calls that found a
// descriptor ready. A loop that kept polling the dead connection would find it ready on every
// pass, thousands of times a second however loaded the machine; an idle one, a few dozen.
//
// Output: "attempt host|plug-in <address>" for each X connection attempt (made on the host's
// thread or on one the module started), "connected <n>" for those that reached a server, then
// after the server went "ready-polls <per second>" and "cpu <fraction of a core>".
// Exit codes: 0 done; 2 the module did not load or create; a signal is a crash.

#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/PlainModuleHost.h"

namespace
{
std::mutex attemptsLock;
std::vector<std::string> attempts;
int connected = 0;
int redirectTo = -1;
std::atomic<long> readyPolls { 0 };

constexpr const char* xSocketPrefix = "/tmp/.X11-unix/X";

/** "unix:<path>" (with "@" for Linux's abstract names) or "tcp:<port>" when `address` is
    where an X server listens, empty otherwise. */
std::string xServerAddress (const sockaddr* address, socklen_t length)
{
    if (address->sa_family == AF_UNIX && length > offsetof (sockaddr_un, sun_path))
    {
        const auto* un = reinterpret_cast<const sockaddr_un*> (address);
        const size_t size = length - offsetof (sockaddr_un, sun_path);
        const bool abstract = un->sun_path[0] == '\0';
        const std::string path (un->sun_path + (abstract ? 1 : 0), strnlen (un->sun_path + (abstract ? 1 : 0), size - (abstract ? 1 : 0)));
        if (path.rfind (xSocketPrefix, 0) == 0)
            return std::string ("unix:") + (abstract ? "@" : "") + path;
        return {};
    }
    int port = -1;
    if (address->sa_family == AF_INET && length >= sizeof (sockaddr_in))
        port = ntohs (reinterpret_cast<const sockaddr_in*> (address)->sin_port);
    if (address->sa_family == AF_INET6 && length >= sizeof (sockaddr_in6))
        port = ntohs (reinterpret_cast<const sockaddr_in6*> (address)->sin6_port);
    return port >= 6000 && port < 6100 ? "tcp:" + std::to_string (port) : std::string();
}

pid_t hostThread = 0;

/** "host" for the thread that loads and drives the module (main()), "plug-in" for any other. */
const char* whichThread()
{
    return gettid() == hostThread ? "host" : "plug-in";
}

double cpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_stime.tv_sec
           + 1.0e-6 * (double) (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}
} // namespace

/** Stands in for the C library's connect() in this process. */
extern "C" int connect (int fd, const sockaddr* address, socklen_t length)
{
    using Connect = int (*) (int, const sockaddr*, socklen_t);
    static const auto realConnect = reinterpret_cast<Connect> (dlsym (RTLD_NEXT, "connect"));
    const auto target = address != nullptr ? xServerAddress (address, length) : std::string();
    if (target.empty())
        return realConnect (fd, address, length);

    const std::lock_guard<std::mutex> lock (attemptsLock);
    attempts.push_back (std::string (whichThread()) + " " + target);
    if (redirectTo < 0 || target.rfind ("unix:", 0) != 0)
    {
        errno = ECONNREFUSED;
        return -1;
    }
    sockaddr_un own {};
    own.sun_family = AF_UNIX;
    std::snprintf (own.sun_path, sizeof (own.sun_path), "%s%d", xSocketPrefix, redirectTo);
    const int result = realConnect (fd, reinterpret_cast<const sockaddr*> (&own), sizeof (own));
    if (result == 0)
        ++connected;
    return result;
}

/** Stands in for the C library's poll() in this process. */
extern "C" int poll (pollfd* fds, nfds_t count, int timeout)
{
    using Poll = int (*) (pollfd*, nfds_t, int);
    static const auto realPoll = reinterpret_cast<Poll> (dlsym (RTLD_NEXT, "poll"));
    const int ready = realPoll (fds, count, timeout);
    if (ready > 0)
        readyPolls.fetch_add (1, std::memory_order_relaxed);
    return ready;
}

namespace
{
void report()
{
    const std::lock_guard<std::mutex> lock (attemptsLock);
    for (const auto& a : attempts)
        std::printf ("attempt %s\n", a.c_str());
    std::printf ("connected %d\n", connected);
    std::fflush (stdout);
}

/** Two seconds of a host's life: the VST2's editor idle call (in which JUCE's wrapper dispatches
    its messages and X events, editor or not) every 10 ms; the VST3 runs its own message thread. */
template <typename Round>
void hostForTwoSeconds (Round& round)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (2);
    while (std::chrono::steady_clock::now() < end)
    {
        if constexpr (std::is_same_v<Round, plainmodule::Vst2Round>)
        {
            round.call (effEditIdle);
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
}

template <typename Round>
int run (const char* path, bool waitForServerLoss)
{
    Round round;
    if (! round.create (path))
        return 2;
    // JUCE's message thread is up before the module hands out its first object; a moment more
    // for anything an instance starts.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    report();
    if (waitForServerLoss)
    {
        std::printf ("ready\n");
        std::fflush (stdout);
        std::string line;
        std::getline (std::cin, line);
        const double before = cpuSeconds();
        const long pollsBefore = readyPolls.load();
        const auto start = std::chrono::steady_clock::now();
        hostForTwoSeconds (round);
        const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        std::printf ("ready-polls %.0f\n", (double) (readyPolls.load() - pollsBefore) / wall);
        std::printf ("cpu %.3f\n", (cpuSeconds() - before) / wall);
        std::fflush (stdout);
    }
    round.destroy();
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4 || (std::strcmp (argv[3], "redirect") == 0 && argc < 5))
    {
        std::fprintf (stderr, "usage: %s vst3|vst2 <module> refuse | redirect <display number>\n", argv[0]);
        return 64;
    }
    unsetenv ("DISPLAY");
    hostThread = gettid();
    const bool redirect = std::strcmp (argv[3], "redirect") == 0;
    redirectTo = redirect ? std::atoi (argv[4]) : -1;
    const bool vst3 = std::strcmp (argv[1], "vst3") == 0;
    return vst3 ? run<plainmodule::Vst3Round> (argv[2], redirect) : run<plainmodule::Vst2Round> (argv[2], redirect);
}
