#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Identifiers of the processor's common parameters and of the UI state, shared by every part
    that finds them by name, plus the value ranges of the fuzz circuits. */
namespace cmn::ParamIds
{
inline constexpr const char* bypass = "bypass";
inline constexpr const char* inMode = "in_mode";
inline constexpr const char* inLevel = "in_level";
inline constexpr const char* outLevel = "out_level";
inline constexpr const char* dryWet = "dry_wet";

inline constexpr const char* osFactor = "os_factor";
inline constexpr const char* osMode = "os_mode";
inline constexpr const char* osRenderFactor = "os_render_factor";
inline constexpr const char* osRenderMode = "os_render_mode";
inline constexpr const char* osRenderSame = "os_render_same";

/** Version hint of the processor's own parameters. */
inline constexpr int versionHint = 100;

inline const juce::Identifier uiState { "ui_state" };
inline const juce::Identifier width { "width" };
inline const juce::Identifier height { "height" };

/** Cut-off range of the fuzz circuits, 500..22000 Hz with 1200 Hz at mid-travel. */
const juce::NormalisableRange<float>& fuzzFrequencyRange();
/** Component-spread factor of the fuzz circuits, 0.4..2 with 1 at mid-travel. */
const juce::NormalisableRange<float>& fuzzFactorRange();
/** Level range of the fuzz circuits, -60..0 dB with -9 dB at mid-travel. */
const juce::NormalisableRange<float>& fuzzLevelRange();
} // namespace cmn::ParamIds
