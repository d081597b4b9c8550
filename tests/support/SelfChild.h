#pragma once

// This test program run again as a child process, with only one child test and an environment
// of its own: a crash, a hang or a runaway allocation there fails the caller's case, not the
// whole program, and a change the child makes to its process (a locale, a preloaded library)
// reaches no other test.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace selfChild
{
/** Whether this program runs under AddressSanitizer: its children take longer, and reserve
    terabytes of address space. */
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool underAsan = true;
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
inline constexpr bool underAsan = true;
 #else
inline constexpr bool underAsan = false;
 #endif
#else
inline constexpr bool underAsan = false;
#endif

/** The names of a table of rows that each run in a child (a `name` member each), for
    INSTANTIATE_TEST_SUITE_P. */
template <typename Row>
std::vector<const char*> rowNames (const std::vector<Row>& rows)
{
    std::vector<const char*> names;
    for (const auto& r : rows)
        names.push_back (r.name);
    return names;
}

/** The row named `name`, or none (a child started by something else). */
template <typename Row, typename Name>
const Row* findRow (const std::vector<Row>& rows, const Name& name)
{
    for (const auto& r : rows)
        if (name == r.name)
            return &r;
    return nullptr;
}

/** Set in a child's environment: the child writes its own peak resident memory to
    peakReportOf (its pid) when it ends (see TestMain). The kernel's figure for a child counts
    the pages it shared with this process between fork and exec, so a test program that has
    grown (several tests run in one process) would make every child it starts look as large. */
constexpr const char* peakReportVariable = "KG_CHILD_PEAK_REPORT";

inline std::string peakReportOf (pid_t pid)
{
    const char* tmp = std::getenv ("TMPDIR");
    return std::string (tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kg_child_peak_" + std::to_string (pid);
}

/** This process's environment without the entries that start with any of `dropPrefixes`
    (e.g. "LANG" or "LD_PRELOAD="), followed by `add`. */
inline std::vector<std::string> environment (const std::vector<std::string>& dropPrefixes, const std::vector<std::string>& add)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
    {
        bool dropped = false;
        for (const auto& prefix : dropPrefixes)
            dropped = dropped || std::strncmp (*e, prefix.c_str(), prefix.size()) == 0;
        if (! dropped)
            env.emplace_back (*e);
    }
    env.insert (env.end(), add.begin(), add.end());
    return env;
}

struct Options
{
    /** What to execute: this program, unless told otherwise. */
    std::string program = "/proc/self/exe";
    /** A hard cap on the child's address space in bytes; 0: none (a sanitizer reserves
        terabytes of it, so callers under one leave it off). */
    rlim_t addressSpaceCap = 0;
    /** Where the child's stdout and stderr go (created or truncated); empty: this process's. */
    std::string outputFile;
};

/** Starts `options.program` with `args` (gtest's, after argv[0]) and the environment `env`;
    the child's pid, or -1 when it could not be forked. */
inline pid_t start (const std::vector<std::string>& args, const std::vector<std::string>& env, const Options& options = {})
{
    // Everything the child needs is made before fork: after it only calls that allocate
    // nothing (another thread may have held the allocator's lock at the fork).
    std::vector<std::string> argStrings { options.program };
    argStrings.insert (argStrings.end(), args.begin(), args.end());
    std::vector<std::string> envStrings (env);
    envStrings.push_back (std::string (peakReportVariable) + "=1");
    std::vector<char*> argv, envp;
    for (auto& a : argStrings)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    for (auto& e : envStrings)
        envp.push_back (e.data());
    envp.push_back (nullptr);
    const char* program = options.program.c_str();
    const char* output = options.outputFile.empty() ? nullptr : options.outputFile.c_str();
    const rlimit cap { options.addressSpaceCap, options.addressSpaceCap };

    // What this process has buffered is written once, before the child's output.
    std::fflush (stdout);
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        if (cap.rlim_cur > 0)
            ::setrlimit (RLIMIT_AS, &cap);
        if (output != nullptr)
        {
            const int fd = ::open (output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::dup2 (fd, 1) < 0 || ::dup2 (1, 2) < 0)
                ::_exit (127);
            if (fd > 2)
                ::close (fd);
        }
        ::execve (program, argv.data(), envp.data());
        ::_exit (127);
    }
    return pid;
}

struct Outcome
{
    /** The wait status (WIFEXITED and so on); -1 when there was no child to wait for. */
    int status = -1;
    /** Killed (SIGKILL) for running past the limit. */
    bool timedOut = false;
    /** From the start of the wait to its end. */
    double seconds = 0.0;
    /** The child's peak resident memory. */
    long maxResidentKb = 0;
};

/** Waits for the child `pid` for at most `limitSeconds` from now, then kills it. */
inline Outcome wait (pid_t pid, double limitSeconds)
{
    Outcome outcome;
    if (pid <= 0)
        return outcome;
    const auto start = std::chrono::steady_clock::now();
    rusage usage {};
    for (;;)
    {
        int status = 0;
        const auto done = ::wait4 (pid, &status, WNOHANG, &usage);
        outcome.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        if (done == pid)
        {
            outcome.status = status;
            break;
        }
        if (done < 0)
            break;
        if (outcome.seconds > limitSeconds)
        {
            ::kill (pid, SIGKILL);
            ::wait4 (pid, &status, 0, &usage);
            outcome.timedOut = true;
            outcome.status = status;
            break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    outcome.maxResidentKb = usage.ru_maxrss;
    const auto report = peakReportOf (pid);
    if (FILE* f = std::fopen (report.c_str(), "r"))
    {
        long kb = 0;
        if (std::fscanf (f, "%ld", &kb) == 1 && kb > 0 && ! outcome.timedOut)
            outcome.maxResidentKb = kb;
        std::fclose (f);
        std::remove (report.c_str());
    }
    return outcome;
}
} // namespace selfChild
