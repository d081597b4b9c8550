/*
 * Drives GrindstoneProcessor the way a badly behaved host might, then checks that it recovers.
 * makePrepared builds an instance and can restore a state before prepareToPlay. render pushes a
 * generated stereo signal through it block by block, and settledLevelDb turns the rendered 1 kHz
 * sine into one dB figure. freshLevelDb caches that figure for an untouched instance, and most
 * tests compare against it. The cases cover non-finite and huge audio, NaN writes through the
 * forwarding manager, fresh versus reloaded versus preset-loaded instances, and saved states whose
 * numbers are replaced with junk text.
 */
#include <gtest/gtest.h>

#include "pedalboard/graph/EffectsChain.h"
#include "pedalboard/processor/PluginState.h"
#include "plugin_base/params/ForwardingParametersManager.h"
#include "plugin_base/presets/PresetManager.h"
#include "product/GrindstoneProcessor.h"
#include "support/MessagePump.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

// The processor driven as a hostile host drives it: non-finite and huge input, non-finite
// parameter writes, states full of unusable values.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
// Only the last 0.2 s (9600 frames) of the 0.3 s are measured, because settledLevelDb skips the
// first settleSeconds.
constexpr double sineSeconds = 0.3;
constexpr double settleSeconds = 0.1; // the output must be back this long after clean input starts

using Input = std::function<float (int)>;

float sine (int i)
{
    // The input is 1 kHz at amplitude 0.25, which is about -12 dBFS peak and a mean square of
    // 0.03125. The input index is absolute, so the phase runs on across blocks.
    return 0.25f * std::sin (juce::MathConstants<float>::twoPi * 1000.0f * (float) i / (float) rate);
}

std::unique_ptr<GrindstoneProcessor> makePrepared (const juce::MemoryBlock* state = nullptr)
{
    auto p = std::make_unique<GrindstoneProcessor>();
    // The state is applied before prepareToPlay, so preparation sees the restored settings.
    if (state != nullptr)
        p->setStateInformation (state->getData(), (int) state->getSize());
    p->prepareToPlay (rate, blockSize);
    return p;
}

/** Renders stereo input through the processor block by block; returns both channels in turn. */
std::vector<float> render (GrindstoneProcessor& p, double seconds, const Input& input)
{
    // The length is truncated to whole samples. For example, 0.3 s gives 14400 samples: 28 full
    // 512-sample blocks and a last block of 64.
    const int total = (int) (seconds * rate);
    std::vector<float> out;
    juce::AudioBuffer<float> b (2, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        // avoidReallocating keeps the storage when the final short block shrinks the buffer. The
        // contents are overwritten below, so none are kept.
        b.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                b.setSample (c, i, input (start + i));
        p.processBlock (b, midi);
        // The output is interleaved frame by frame (L0, R0, L1, R1, ...), so frame k sits at
        // indices 2k and 2k+1.
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                out.push_back (b.getSample (c, i));
    }
    return out;
}

/** Level of the rendered sine once it has had settleSeconds, in dB; -inf for a non-finite sample. */
double settledLevelDb (GrindstoneProcessor& p)
{
    const auto out = render (p, sineSeconds, sine);
    double sum = 0.0;
    // 4800 frames times 2 channels means the first 9600 interleaved values are skipped.
    const auto from = (size_t) (settleSeconds * rate) * 2;
    for (size_t i = from; i < out.size(); ++i)
    {
        // -inf can never be near a finite reference, so any NaN or inf in the settled output fails
        // the calling EXPECT_NEAR.
        if (! std::isfinite (out[i]))
            return -std::numeric_limits<double>::infinity();
        sum += (double) out[i] * out[i];
    }
    // This is the mean square over both channels. The 1e-30 keeps log10 finite for pure silence,
    // which then reads as -300 dB.
    return 10.0 * std::log10 (sum / (double) (out.size() - from) + 1.0e-30);
}

double freshLevelDb()
{
    // The function-local static is computed once, on first use, and then shared by every test in
    // the process.
    static const double level = settledLevelDb (*makePrepared());
    return level;
}

juce::String savedStateText (GrindstoneProcessor& p)
{
    // The chunk is thrown away. The returned text comes from the plugin state's XML, read after
    // getStateInformation has run.
    juce::MemoryBlock chunk;
    p.getStateInformation (chunk);
    const auto xml = p.getPluginState()->createStateXml();
    return xml->toString();
}
} // namespace

TEST (HostileHost, NonFiniteOrHugeInputThenASineComesBackAtTheFreshLevel)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* what;
        float value;
    } cases[] = { { "NaN", std::numeric_limits<float>::quiet_NaN() }, { "+inf", inf }, { "-inf", -inf }, { "1e30", 1.0e30f } };

    // This guards against the reference itself being near silence, which would make the
    // comparisons below meaningless.
    ASSERT_GT (freshLevelDb(), -40.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case gets a new instance, so damage from one input value cannot carry into the next
        // case.
        auto p = makePrepared();
        // 0.2 s of the constant value goes to both channels and the output is ignored. Only the
        // recovery afterwards is measured.
        render (*p, 0.2, [&] (int) { return c.value; });
        EXPECT_NEAR (settledLevelDb (*p), freshLevelDb(), 0.5);
    }
}

TEST (HostileHost, NonFiniteWriteToAnyForwardedParameterChangesNothing)
{
    auto p = makePrepared();
    auto* manager = p->getForwardingManager();
    // The loop below relies on exactly this slot count.
    ASSERT_EQ (manager->getNumSlots(), 14);
    for (int i = 0; i < manager->getNumSlots(); ++i)
    {
        auto* slot = manager->getSlot (i);
        SCOPED_TRACE (slot->getName (100));
        const auto before = slot->getValue();
        slot->setValue (std::numeric_limits<float>::quiet_NaN());
        // The predicate is never true, so the pump runs its whole budget of 20. This lets any
        // queued forwarding happen before the value is read again.
        pumpMessagesUntil ([] { return false; }, 20);
        EXPECT_EQ (slot->getValue(), before);
    }
    // The tolerance is far tighter than in the input test, because nothing about the sound should
    // have changed.
    EXPECT_NEAR (settledLevelDb (*p), freshLevelDb(), 0.01);
}

// The default graph's muff clipper is on, so its -3 dB offset applies however the graph came.
TEST (HostileHost, FreshReloadedAndDefaultPresetInstancesPlayAtOneLevel)
{
    auto fresh = makePrepared();
    juce::MemoryBlock chunk;
    fresh->getStateInformation (chunk);
    // The second instance is restored from the first one's saved chunk.
    auto reloaded = makePrepared (&chunk);

    // This instance is prepared only after the preset has loaded.
    auto viaPreset = std::make_unique<GrindstoneProcessor>();
    auto* presets = viaPreset->getPresetManager();
    const kvb::Preset* defaultPreset = nullptr;
    // The search is linear, and if two presets share the name the last one found is used.
    for (const auto& [key, preset] : presets->getPresets())
        if (preset.name == "Default")
            defaultPreset = &preset;
    ASSERT_NE (defaultPreset, nullptr);
    presets->loadPreset (*defaultPreset);
    viaPreset->prepareToPlay (rate, blockSize);

    for (auto* p : { fresh.get(), reloaded.get(), viaPreset.get() })
        EXPECT_EQ (p->getEffectsChain()->getOutputOffset(), -3.0f);

    // Here the reference is the fresh instance of this test rather than the cached freshLevelDb.
    const auto level = settledLevelDb (*fresh);
    EXPECT_NEAR (settledLevelDb (*reloaded), level, 0.01);
    EXPECT_NEAR (settledLevelDb (*viaPreset), level, 0.01);
}

// Every number in a saved state replaced by text that is no usable number: each parameter
// keeps its default, the output stays finite, and the next save holds numbers only.
TEST (HostileHost, UnusableNumbersInAStateKeepTheDefaults)
{
    auto source = makePrepared();
    // Setting a UI property gives the UI state element an attribute that the spoiler below can
    // replace.
    source->getPluginState()->setUIProperty ("wnd_width", 900);
    auto xml = source->getPluginState()->createStateXml();

    // Six junk values are used in rotation.
    const juce::StringArray junk { "nan", "inf", "-inf", "1e999", "abc", "" };
    int replaced = 0;
    std::function<void (juce::XmlElement&)> spoil = [&] (juce::XmlElement& e) {
        for (int i = 0; i < e.getNumAttributes(); ++i)
        {
            const auto name = e.getAttributeName (i);
            // The spoiler replaces attributes named value, x_pos or y_pos at any depth, plus every
            // attribute of the UI state element.
            const bool number = name == "value" || name == "x_pos" || name == "y_pos"
                                || e.hasTagName (kvb::UIState::treeType);
            if (number)
                e.setAttribute (name, junk[replaced++ % junk.size()]);
        }
        for (auto* child : e.getChildIterator())
            spoil (*child);
    };
    spoil (*xml);
    // More than 40 replacements ensures the spoiling actually reached the parameter values, not
    // just a few attributes.
    ASSERT_GT (replaced, 40);

    GrindstoneProcessor p;
    const auto text = xml->toString();
    // The byte count is the UTF-8 length without a terminating null.
    p.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());

    for (auto* param : p.getParameters())
    {
        SCOPED_TRACE (param->getName (100));
        EXPECT_TRUE (std::isfinite (param->getValue()));
        // The main tree's own parameters (the forwarded ones follow the preset's graph).
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
            ranged != nullptr && p.getParameterTree().getParameter (ranged->paramID) == ranged)
            EXPECT_FLOAT_EQ (ranged->getValue(), ranged->getDefaultValue());
    }
    // The junk editor width must leave no saved size, which reads back as (-1, -1).
    EXPECT_EQ (p.getSavedEditorSize(), std::make_pair (-1, -1));

    p.prepareToPlay (rate, blockSize);
    // Rendering comes after prepareToPlay. The state was loaded into an instance that had not yet
    // been prepared.
    const auto out = render (p, 0.2, sine);
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return std::isfinite (v); }));

    const auto saved = savedStateText (p);
    // The quotes limit the match to whole attribute values. The empty junk string has no check
    // here.
    for (const char* bad : { "\"nan\"", "\"inf\"", "\"-inf\"", "\"abc\"", "\"1e999\"" })
        EXPECT_FALSE (saved.containsIgnoreCase (bad)) << bad;
}
