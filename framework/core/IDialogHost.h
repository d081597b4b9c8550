#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmn
{
/** The framework's plug-in editor as the dialogs below it see it: an armed in-editor dialog
    lets clicks through to it, the settings dialog opens only over it, and the audio page puts
    its errors over it. Lets those dialogs find the editor without including it. */
class IDialogHost
{
public:
    virtual ~IDialogHost() = default;

    /** The editor's component: the parent the dialogs cover. */
    virtual juce::AudioProcessorEditor& getDialogHostEditor() noexcept = 0;
};
} // namespace cmn
