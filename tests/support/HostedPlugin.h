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

/** Scans a built plug-in as `scanBuiltPlugin` does and makes an instance of it; none, with
    `error` saying why, when the scan does not find exactly one plug-in or the instance fails. */
inline std::unique_ptr<juce::AudioPluginInstance> createBuiltPlugin (juce::AudioPluginFormatManager& formats,
                                                                     const juce::String& formatName, const juce::String& file,
                                                                     double sampleRate, int blockSize, juce::String& error)
{
    const auto types = scanBuiltPlugin (formats, formatName, file);
    if (types.size() != 1)
    {
        error = "the scan found " + juce::String (types.size()) + " plug-ins in " + file;
        return nullptr;
    }
    return formats.createPluginInstance (*types.getFirst(), sampleRate, blockSize, error);
}
