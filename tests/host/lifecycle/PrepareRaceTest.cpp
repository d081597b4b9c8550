// A VST2 host that prepares the plug-in on one thread while another thread is inside its process
// call (effMainsChanged 0, effSetSampleRate, effSetBlockSize, new oversampling, effMainsChanged 1,
// again and again): the effect must survive, hand back only finite audio below the safety limit,
// and leave silence in every block that runs between the release and the next prepare. The host
// is a child process (plugin_prepare_race_child), so that a crash ends only it, with a signal.
//
// The VST3 module is not raced here: JUCE's VST3 client replaces its own channel maps in every
// setupProcessing and setActive (true) while its process call reads them, before any code of the
// plug-in runs, and such a host crashes it now and then whatever the plug-in does. The child
// races it when asked ("vst3"), for a measurement by hand; the processor's own guard, the same in
// both formats, is tested on its own with the framework's processor.

#include <gtest/gtest.h>

#include "ChildProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace
{
constexpr int raceMs = 2000;
constexpr int childTimeoutMs = 60000;

struct Summary
{
    long prepares = 0, blocks = 0, met = 0, silent = 0, silentMet = 0, between = 0, silentBetween = 0;
};

bool parseSummary (const std::string& text, Summary& s)
{
    const auto at = text.find (" prepares, ");
    const auto line = text.rfind ('\n', at) == std::string::npos ? 0 : text.rfind ('\n', at) + 1;
    return at != std::string::npos
           && std::sscanf (text.c_str() + line, "%ld prepares, %ld blocks, %ld met a prepare, %ld silent (%ld of them met one), "
                                                "%ld between release and prepare (%ld silent)",
                           &s.prepares, &s.blocks, &s.met, &s.silent, &s.silentMet, &s.between, &s.silentBetween)
                  == 7;
}
} // namespace

TEST (PrepareRace, Vst2HostThatPreparesWhileItProcesses)
{
    char folder[] = "/tmp/kg-prepare-race-XXXXXX";
    ASSERT_NE (mkdtemp (folder), nullptr);
    const auto out = std::string (folder) + "/out.txt", err = std::string (folder) + "/err.txt";

    const auto pid = spawn ({ KG_PREPARE_RACE_CHILD, "vst2", KG_VST2_PLUGIN_FILE, std::to_string (raceMs) }, out, err);
    ASSERT_GT (pid, 0) << std::strerror (errno);

    int status = 0;
    const auto started = std::chrono::steady_clock::now();
    while (waitpid (pid, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() - started > std::chrono::milliseconds (childTimeoutMs))
        {
            kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
            FAIL() << "the host hung\n" << readFile (err);
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    const auto output = readFile (out), errors = readFile (err);
    std::remove (out.c_str());
    std::remove (err.c_str());
    rmdir (folder);

    ASSERT_FALSE (WIFSIGNALED (status)) << "the host crashed, signal " << WTERMSIG (status) << "\n" << output << errors;
    ASSERT_NE (WEXITSTATUS (status), 4) << "a block came back not finite or at the safety limit\n" << output << errors;
    ASSERT_NE (WEXITSTATUS (status), 5) << "a block between release and prepare was not silence\n" << output << errors;
    ASSERT_EQ (WEXITSTATUS (status), 0) << output << errors;

    Summary s;
    ASSERT_TRUE (parseSummary (output, s)) << output;
    std::printf ("%s", output.substr (output.find ('\n') + 1).c_str());
    // The race was run: blocks met the host's sequence, some of them wholly between release and
    // prepare, and between the sequences the effect played.
    EXPECT_GE (s.prepares, 5);
    EXPECT_GT (s.silentMet, 0);
    EXPECT_GT (s.between, 0);
    EXPECT_EQ (s.silentBetween, s.between);
    EXPECT_GT (s.blocks - s.silent, 0) << "no block came back with sound";
}
