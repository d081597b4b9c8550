#pragma once

#include "support/TempFolder.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

/** Puts a fake xdg-open first on PATH for the life of the object. It records its argument count
    and first argument, one file per call, and runs in a folder of its own, made the working
    folder, so that a stray "touch F" would show as work/F. */
struct FakeXdgOpen
{
    TempFolder temp;
    juce::File bin = temp / "bin", calls = temp / "calls", work = temp / "work";
    juce::String oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    juce::File oldWorkingFolder = juce::File::getCurrentWorkingDirectory();
    bool installed = false;

    FakeXdgOpen()
    {
        bin.createDirectory();
        calls.createDirectory();
        work.createDirectory();
        const auto script = bin.getChildFile ("xdg-open");
        const auto quoted = calls.getFullPathName().quoted ('\'');
        installed = script.replaceWithText ("#!/bin/sh\n"
                                            "printf '%s\\n%s' \"$#\" \"$1\" > " + quoted + "/$$.tmp\n"
                                            "mv " + quoted + "/$$.tmp " + quoted + "/$$.call\n",
                                            false, false, "\n")
                    && script.setExecutePermission (true) && work.setAsCurrentWorkingDirectory();
        ::setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    ~FakeXdgOpen()
    {
        ::setenv ("PATH", oldPath.toRawUTF8(), 1);
        oldWorkingFolder.setAsCurrentWorkingDirectory();
    }

    /** Leaves no xdg-open anywhere on PATH. */
    void removeFromPath() const { ::setenv ("PATH", calls.getFullPathName().toRawUTF8(), 1); }

    juce::Array<juce::File> recorded() const { return calls.findChildFiles (juce::File::findFiles, false, "*.call"); }

    /** Waits for the given number of finished calls (children run on their own time). */
    bool waitForCalls (int count) const
    {
        for (int i = 0; i < 1000 && recorded().size() < count; ++i)
            juce::Thread::sleep (10);
        return recorded().size() == count;
    }

    /** "<argument count>\n<first argument>" of each finished call. */
    juce::StringArray records() const
    {
        juce::StringArray result;
        for (const auto& f : recorded())
            result.add (f.loadFileAsString());
        return result;
    }

    bool strayFileAppeared() const { return work.getChildFile ("F").exists(); }
};
