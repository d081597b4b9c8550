#pragma once

#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <fstream>
#include <iterator>
#include <unistd.h>

/** Puts a fake xdg-open first on PATH that records its argument count and first argument, one
    file per call, and runs in a folder of its own so that a stray "touch F" would show. */
struct FakeOpenerTest : ::testing::Test
{
    TempFolder temp;
    juce::File bin = temp / "bin", calls = temp / "calls", work = temp / "work";
    juce::String oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    juce::File oldWorkingFolder = juce::File::getCurrentWorkingDirectory();

    void SetUp() override
    {
        bin.createDirectory();
        calls.createDirectory();
        work.createDirectory();
        const auto script = bin.getChildFile ("xdg-open");
        const auto quoted = calls.getFullPathName().quoted ('\'');
        ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\n"
                                             "printf '%s\\n%s' \"$#\" \"$1\" > " + quoted + "/$$.tmp\n"
                                             "mv " + quoted + "/$$.tmp " + quoted + "/$$.call\n",
                                             false, false, "\n"));
        ASSERT_TRUE (script.setExecutePermission (true));
        ::setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
        ASSERT_TRUE (work.setAsCurrentWorkingDirectory());
    }

    void TearDown() override
    {
        ::setenv ("PATH", oldPath.toRawUTF8(), 1);
        oldWorkingFolder.setAsCurrentWorkingDirectory();
    }

    juce::Array<juce::File> recorded() const { return calls.findChildFiles (juce::File::findFiles, false, "*.call"); }

    /** Waits for the given number of finished calls (children run on their own time). */
    bool waitForCalls (int count) const
    {
        for (int i = 0; i < 1000 && recorded().size() < count; ++i)
            juce::Thread::sleep (10);
        return recorded().size() == count;
    }

    /** Children of this process that have ended but were not waited for. */
    static int zombieChildren() { return countChildren (true); }

    /** Children of this process, running or ended; `zombiesOnly` counts the ended ones alone. */
    static int countChildren (bool zombiesOnly)
    {
        int count = 0;
        for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
        {
            if (! entry.getFileName().containsOnly ("0123456789"))
                continue;
            // "pid (name) state ppid ...": the name may hold blanks, so read after its ')'.
            // Read with a stream: JUCE's file reading stops at the size, which /proc reports as 0.
            std::ifstream in (entry.getChildFile ("stat").getFullPathName().toStdString());
            const std::string stat ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
            const auto fields = juce::StringArray::fromTokens (juce::String (stat).fromLastOccurrenceOf (")", false, false).trim(), " ", {});
            if ((! zombiesOnly || fields[0] == "Z") && fields[1].getIntValue() == (int) ::getpid())
                ++count;
        }
        return count;
    }
};
