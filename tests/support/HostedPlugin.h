#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Scans a built plug-in as a host does, through JUCE's hosting: `file` is the VST2 .so, or the
    VST3 module's .so inside its bundle (the bundle is what is scanned). Returns what the scan
    found, for `formatName` ("VST3" or "VST"). */
inline juce::OwnedArray<juce::PluginDescription> scanBuiltPlugin (juce::AudioPluginFormatManager& formats,
                                                                 const juce::String& formatName, const juce::String& file)
{
    juce::OwnedArray<juce::PluginDescription> types;
    juce::KnownPluginList list;
    auto path = file;
    if (formatName == "VST3")
        path = juce::File (path).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();
    for (auto* format : formats.getFormats())
        if (format->getName() == formatName)
            list.scanAndAddFile (path, true, types, *format);
    return types;
}
