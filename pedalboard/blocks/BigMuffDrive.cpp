/*
 * Turns the fuzz's controls into input gain, cut-off, output level and a stage capacitor
 * conductance, and runs each block through MuffInOut's input stage, the MuffStage cascade and
 * MuffInOut's output stage. prepare fixes the rate, the stage count, the smoothing ramp, the
 * lookup table, the warm-up scratch and the largest block size; settle and process rely on these.
 * process hands render to MuffInOut::renderInPieces with the prepared block size, and applies the
 * settling mute afterwards when the stage count has changed. While the smoothing value holds
 * still, the stages get one conductance and the matching table; while it glides, they get one
 * conductance per sample.
 */
#include "pedalboard/blocks/BigMuffDrive.h"

#include "framework/core/ParamIds.h"
#include "plugin_base/params/BoolParameter.h"
#include "plugin_base/params/FloatParameter.h"
#include "plugin_base/params/ParamUtils.h"

#include <algorithm>

namespace gsc
{
namespace
{
// 10^(13/20) ≈ 4.4668.
constexpr float makeUpGain = 4.4668365f;  // +13 dB
constexpr double smoothingRampSeconds = 0.05;
} // namespace

EffectBase::ParameterList BigMuffDrive::createParameters()
{
    auto list = createOnOffParameterList();
    kvb::ParamUtils::addPercentParameter (list, { "sustain", 0 }, {}, 0.5f, false);
    kvb::ParamUtils::addPercentParameter (list, { "harmonics", 0 }, {}, 0.65f, false);
    kvb::ParamUtils::addPercentParameter (list, { "smoothing", 0 }, {}, 0.0f, true);
    kvb::ParamUtils::addPercentParameter (list, { "level", 0 }, {}, 0.65f, false);
    // Four unnamed choices; index i asks for i + 1 stages, so the default index 1 gives two.
    list.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "n_stages", 0 }, juce::String(),
                                                                  juce::StringArray { "", "", "", "" }, 1));
    kvb::ParamUtils::addBoolParameter (list, { "high_q", 0 }, {}, false);
    return list;
}

BigMuffDrive::BigMuffDrive (juce::UndoManager* undoManager)
    : EffectBase ({}, createParameters(), undoManager)
{
    auto& tree = getParameterTree();
    sustain = findFloatParameter ("sustain");
    harmonics = findFloatParameter ("harmonics");
    level = findFloatParameter ("level");
    // Raw atomics, read with relaxed loads while rendering.
    nStages = tree.getRawParameterValue ("n_stages");
    highQ = tree.getRawParameterValue ("high_q");
    smoothing.bindParameter (findFloatParameter ("smoothing"));
}

float BigMuffDrive::capacitorConductance (float p, float sampleRate) noexcept
{
    // At 48 kHz and p = 0 the capacitance is 470 pF, giving 470e-12 × 2 × 48000 ≈ 4.51e-5 S; p = 1
    // gives 670 pF and p = −1 gives 270 pF.
    return (p * 2.0e-10f + 4.7e-10f) * 2.0f * sampleRate;  // C = 470 pF + 200 pF x p
}

int BigMuffDrive::getRequestedStageCount() const noexcept
{
    // The clamp keeps any stored value inside 1 to 4.
    return std::clamp ((int) nStages->load (std::memory_order_relaxed) + 1, 1, maxStages);
}

float BigMuffDrive::getInputGain() const noexcept
{
    return cmn::ParamIds::fuzzFactorRange().convertFrom0to1 (sustain->getModulatedValue());
}

float BigMuffDrive::getCutoffHz() const noexcept
{
    return cmn::ParamIds::fuzzFrequencyRange().convertFrom0to1 (harmonics->getModulatedValue());
}

float BigMuffDrive::getLevelGain() const noexcept
{
    const float db = cmn::ParamIds::fuzzLevelRange().convertFrom0to1 (level->getModulatedValue());
    // At or below −60 dB the gain is 0.
    return juce::Decibels::decibelsToGain (db, -60.0f);
}

float BigMuffDrive::outputGain() const noexcept
{
    // Each stage inverts; the sign puts the input polarity back.
    return getLevelGain() * makeUpGain * (activeStages % 2 != 0 ? -1.0f : 1.0f);
}

void BigMuffDrive::prepare (double sampleRate, int blockSize)
{
    fs = (float) sampleRate;
    // Reading the count here means the first block after prepare does not trigger the stage-switch
    // mute.
    activeStages = getRequestedStageCount();
    io.prepare (fs, getCutoffHz(), getInputGain(), outputGain());

    smoothing.setRampSeconds (smoothingRampSeconds);
    const float rate = fs;
    // The rate is captured by value, so every smoothed value becomes a conductance at the prepared
    // rate.
    smoothing.setTransform ([rate] (float p) { return capacitorConductance (p, rate); });
    smoothing.prepare (sampleRate, blockSize);

    for (auto& s : stages)
        s.prepare (fs);
    // The table is built for the present conductance, so the first steady block finds it ready.
    inverse.build (MuffSolver::Coefficients::symmetric (smoothing.getCurrentValue()));

    maxBlockSize = blockSize;
    // Two channels, keeping the storage if it is already large enough; a negative block size gives
    // zero samples.
    scratch.setSize (2, std::max (blockSize, 0), false, false, true);
    // Drops any mute left over from before.
    stageSwitchMute.stop();
}

void BigMuffDrive::settle()
{
    // Passes the scratch buffer, a length of ceil(settleSeconds × fs) samples and render as the
    // work to run on it.
    MuffInOut::settle (scratch, (int) std::ceil (MuffInOut::settleSeconds * fs),
                       [this] (juce::AudioBuffer<float>& b) { render (b); });
}

void BigMuffDrive::process (juce::AudioBuffer<float>& buffer)
{
    if (const int count = getRequestedStageCount(); count != activeStages)
    {
        // Settling the new stages at once would make this block late: they settle on the
        // signal instead, muted until they have.
        activeStages = count;
        stageSwitchMute.start (fs, MuffInOut::settleSeconds);
    }

    MuffInOut::renderInPieces (buffer, maxBlockSize, [this] (juce::AudioBuffer<float>& b) { render (b); });
    // The mute acts on the whole host buffer once every piece has been rendered.
    if (stageSwitchMute.isActive())
        stageSwitchMute.process (buffer);
}

void BigMuffDrive::render (juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    const int numChannels = std::min (buffer.getNumChannels(), MuffStage::maxChannels);

    io.processInput (buffer, getCutoffHz(), getInputGain());
    // Advanced by this piece's length before isSmoothing and getBlock are read below.
    smoothing.update (n);

    // high_q stores 1 when on, giving eight iterations instead of four.
    const int iterations = highQ->load (std::memory_order_relaxed) == 1.0f ? 8 : 4;
    float* channels[MuffStage::maxChannels] {};
    for (int ch = 0; ch < numChannels; ++ch)
        channels[ch] = buffer.getWritePointer (ch);
    const bool ramping = smoothing.isSmoothing();
    const float G = smoothing.getCurrentValue();
    MuffStage::Controls controls;
    // While ramping, G points at the smoothed block with one value per sample and no table is
    // passed; otherwise it points at the single local value.
    controls.G = ramping ? smoothing.getBlock() : &G;
    controls.perSample = ramping;
    if (! ramping)
    {
        // Rebuilt in place once the capacitor has come to rest at a new value.
        if (const auto k = MuffSolver::Coefficients::symmetric (G); ! inverse.isFor (k))
            inverse.build (k);
        controls.inverse = &inverse;
    }
    // The cascade is given the first activeStages entries of the array.
    MuffStage::processCascade (stages.data(), activeStages, channels, numChannels, n, controls, iterations);

    // With an odd count the gain is negative; three stages, for example, flip the sign back.
    io.processOutput (buffer, outputGain());
}

} // namespace gsc
