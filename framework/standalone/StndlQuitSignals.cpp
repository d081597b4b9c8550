/*
 * Turns SIGTERM and SIGINT into a call on the message thread: the handler writes one byte into a
 * non-blocking pipe whose read end JUCE's Linux event loop watches, and the loop's callback drains
 * the pipe, clears the pending flag and calls onQuitRequest. The write end and pending flag live
 * at file scope because the handler can reach nothing else, so only one object at a time installs
 * handlers; a second finds the write end set and stays inactive. The destructor restores the
 * earlier handlers before it closes either end of the pipe.
 */
#include "framework/standalone/StndlQuitSignals.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD
 #include <atomic>
 #include <cerrno>
 #include <csignal>
 #include <fcntl.h>
 #include <iterator>
 #include <unistd.h>
#endif

namespace cmn
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
constexpr int handledSignals[] = { SIGTERM, SIGINT };

// What the handler touches: lock-free atomics only.
std::atomic<int> quitPipeWriteEnd { -1 };
std::atomic<bool> quitRequestPending { false };
static_assert (std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// Kept index for index with handledSignals, so the destructor restores each signal's own earlier
// action.
struct sigaction previousActions[std::size (handledSignals)];

void onQuitSignal (int signalNumber)
{
    // errno is saved and put back because write may change it under the code the signal
    // interrupted.
    const auto savedErrno = errno;
    if (quitRequestPending.exchange (true))
    {
        // The loop never took the first request: end as the signal's default would.
        ::signal (signalNumber, SIG_DFL);
        ::raise (signalNumber);
    }
    const char byte = 1;
    // With the pipe full the non-blocking write fails at once; a byte already waiting is enough to
    // wake the loop.
    [[maybe_unused]] const auto written = ::write (quitPipeWriteEnd.load(), &byte, 1);
    errno = savedErrno;
}
} // namespace

StndlQuitSignals::StndlQuitSignals (std::function<void()> callback) : onQuitRequest (std::move (callback))
{
    int ends[2];
    // The object stays inactive when another one already owns the pipe or the pipe cannot be made;
    // O_CLOEXEC keeps both ends out of child processes.
    if (quitPipeWriteEnd.load() >= 0 || ::pipe2 (ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readEnd = ends[0];
    quitPipeWriteEnd = ends[1];
    // Starts clear even if an earlier object left a request pending.
    quitRequestPending = false;

    juce::LinuxEventLoop::registerFdCallback (readEnd,
                                              [this] (int fd)
                                              {
                                                  char bytes[64];
                                                  // Reads until the non-blocking pipe is empty, so
                                                  // several signals before the loop runs make one
                                                  // call.
                                                  while (::read (fd, bytes, sizeof (bytes)) > 0)
                                                  {
                                                  }
                                                  // Cleared before the callback, so a signal arriving
                                                  // during a slow shutdown is taken as a first request
                                                  // again, not as a stuck loop.
                                                  quitRequestPending = false;
                                                  if (onQuitRequest)
                                                      onQuitRequest();
                                              });

    for (size_t i = 0; i < std::size (handledSignals); ++i)
    {
        struct sigaction action {};
        action.sa_handler = onQuitSignal;
        sigemptyset (&action.sa_mask);
        // SA_RESTART resumes system calls the signal interrupted instead of failing them with
        // EINTR.
        action.sa_flags = SA_RESTART;
        ::sigaction (handledSignals[i], &action, &previousActions[i]);
    }
}

StndlQuitSignals::~StndlQuitSignals()
{
    if (readEnd < 0)
        return;
    // Handlers go back before the pipe closes, so no handler of this object writes into a closed
    // descriptor.
    for (size_t i = 0; i < std::size (handledSignals); ++i)
        ::sigaction (handledSignals[i], &previousActions[i], nullptr);
    juce::LinuxEventLoop::unregisterFdCallback (readEnd);
    ::close (quitPipeWriteEnd.exchange (-1));
    ::close (readEnd);
}
#else
// Elsewhere only the callback is kept; readEnd stays -1 and isActive is false.
StndlQuitSignals::StndlQuitSignals (std::function<void()> callback) : onQuitRequest (std::move (callback)) {}
StndlQuitSignals::~StndlQuitSignals() = default;
#endif

} // namespace cmn
