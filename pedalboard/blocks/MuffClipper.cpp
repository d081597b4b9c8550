/*
 * A one-stage fuzz clipper. sustain, harmonics and level are read from their parameters on each
 * block. clip1, clip2 and smoothing go through SmoothedParamSource objects, which map them through
 * slope or capacitorConductance and glide them. prepare sets up the in/out chain, the sources and
 * the stage, builds the inverse table for the starting controls and sizes a scratch buffer.
 * process splits long buffers into prepared-size pieces. Each piece is rendered as: input filter
 * and gain, the stage, then the output filter and the inverted level.
 */
#include "pedalboard/blocks/MuffClipper.h"

#include "framework/core/ParamIds.h"
#include "plugin_base/params/BoolParameter.h"
#include "plugin_base/params/FloatParameter.h"
#include "plugin_base/params/ParamUtils.h"

#include <algorithm>

namespace gsc
{
namespace
{
constexpr float makeUpGain = 4.4668365f;  // +13 dB
constexpr double glideSeconds = 0.05;
} // namespace

EffectBase::ParameterList MuffClipper::createParameters()
{
    auto list = createOnOffParameterList();
    kvb::ParamUtils::addPercentParameter (list, { "sustain", 0 }, {}, 0.5f, false);
    kvb::ParamUtils::addPercentParameter (list, { "harmonics", 0 }, {}, 0.65f, false);
    kvb::ParamUtils::addPercentParameter (list, { "smoothing", 0 }, {}, 0.0f, true);
    kvb::ParamUtils::addPercentParameter (list, { "clip1", 0 }, {}, 0.0f, true);
    kvb::ParamUtils::addPercentParameter (list, { "clip2", 0 }, {}, 0.0f, true);
    kvb::ParamUtils::addPercentParameter (list, { "level", 0 }, {}, 0.65f, false);
    kvb::ParamUtils::addBoolParameter (list, { "high_q", 0 }, {}, true);
    return list;
}

MuffClipper::MuffClipper (juce::UndoManager* undoManager)
    : EffectBase ({}, createParameters(), undoManager)
{
    auto& tree = getParameterTree();
    sustain = findFloatParameter ("sustain");
    harmonics = findFloatParameter ("harmonics");
    level = findFloatParameter ("level");
    // high_q is read as a raw atomic value; render compares it with exactly 1.0 to choose 8 solver
    // iterations over 4.
    highQ = tree.getRawParameterValue ("high_q");
    clip1.bindParameter (findFloatParameter ("clip1"));
    clip2.bindParameter (findFloatParameter ("clip2"));
    smoothing.bindParameter (findFloatParameter ("smoothing"));
}

float MuffClipper::slope (float clip) noexcept
{
    // Worked values: clip 0 gives about 38.7, -1 gives 0, and +1 gives about 77.4, twice the value
    // at 0.
    return (clip + 1.0f) / 0.02585f;
}

float MuffClipper::capacitorConductance (float p, float sampleRate) noexcept
{
    // Example: at smoothing 0 and 48 kHz, 9.4e-10 x 48000 is about 4.51e-5. At -1 it is zero.
    return (p + 1.0f) * 9.4e-10f * sampleRate;
}

float MuffClipper::getInputGain() const noexcept
{
    return cmn::ParamIds::fuzzFactorRange().convertFrom0to1 (sustain->getModulatedValue());
}

float MuffClipper::getCutoffHz() const noexcept
{
    return cmn::ParamIds::fuzzFrequencyRange().convertFrom0to1 (harmonics->getModulatedValue());
}

float MuffClipper::getLevelGain() const noexcept
{
    const float db = cmn::ParamIds::fuzzLevelRange().convertFrom0to1 (level->getModulatedValue());
    // The -60 dB floor makes the lowest level give a gain of exactly zero.
    return juce::Decibels::decibelsToGain (db, -60.0f);
}

float MuffClipper::outputGain() const noexcept
{
    // The single stage inverts the signal, so a negative output gain restores the polarity.
    return -getLevelGain() * makeUpGain;  // the single stage inverts
}

void MuffClipper::prepare (double sampleRate, int blockSize)
{
    // fs must be set before io.prepare and before the smoothing transform below captures it.
    fs = (float) sampleRate;
    io.prepare (fs, getCutoffHz(), getInputGain(), outputGain());

    // The rate is captured by value, so the transform keeps the prepared rate even if fs changes
    // later.
    const float rate = fs;
    for (auto* source : { &clip1, &clip2 })
    {
        source->setRampSeconds (glideSeconds);
        source->setTransform ([] (float p) { return slope (p); });
        source->prepare (sampleRate, blockSize);
    }
    smoothing.setRampSeconds (glideSeconds);
    smoothing.setTransform ([rate] (float p) { return capacitorConductance (p, rate); });
    smoothing.prepare (sampleRate, blockSize);

    stage.prepare (fs);
    // The table is built from the sources' current values after their prepare, so the first steady
    // block usually matches it and skips a rebuild.
    inverse.build (MuffSolver::Coefficients::make (smoothing.getCurrentValue(), clip1.getCurrentValue(), clip2.getCurrentValue()));

    maxBlockSize = blockSize;
    // Two channels to match the stage. A block size of zero leaves the scratch empty, and settle
    // then returns at once.
    scratch.setSize (2, std::max (blockSize, 0), false, false, true);
}

void MuffClipper::settle()
{
    // Example: at 48 kHz, ceil(0.3 x 48000) is 14400 samples. With a 512-sample scratch that takes
    // 29 renders, or 14848 samples.
    MuffInOut::settle (scratch, (int) std::ceil (MuffInOut::settleSeconds * fs),
                       [this] (juce::AudioBuffer<float>& b) { render (b); });
}

void MuffClipper::process (juce::AudioBuffer<float>& buffer)
{
    MuffInOut::renderInPieces (buffer, maxBlockSize, [this] (juce::AudioBuffer<float>& b) { render (b); });
}

void MuffClipper::render (juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    const int numChannels = std::min (buffer.getNumChannels(), MuffStage::maxChannels);

    io.processInput (buffer, getCutoffHz(), getInputGain());
    // The sources are advanced by the block length before their current values or blocks are read
    // below.
    clip1.update (n);
    clip2.update (n);
    smoothing.update (n);

    const int iterations = highQ->load (std::memory_order_relaxed) == 1.0f ? 8 : 4;
    const bool ramping = clip1.isSmoothing() || clip2.isSmoothing() || smoothing.isSmoothing();
    const float G = smoothing.getCurrentValue(), k1 = clip1.getCurrentValue(), k2 = clip2.getCurrentValue();
    MuffStage::Controls controls;
    // While any control glides the stage gets per-sample blocks; otherwise it gets pointers to
    // single values.
    controls.G = ramping ? smoothing.getBlock() : &G;
    controls.k1 = ramping ? clip1.getBlock() : &k1;
    controls.k2 = ramping ? clip2.getBlock() : &k2;
    controls.perSample = ramping;
    if (! ramping)
    {
        // Rebuilt in place once the capacitor and both slopes have come to rest.
        if (const auto k = MuffSolver::Coefficients::make (G, k1, k2); ! inverse.isFor (k))
            inverse.build (k);
        controls.inverse = &inverse;
    }
    // Slots beyond numChannels stay null.
    float* channels[MuffStage::maxChannels] {};
    for (int ch = 0; ch < numChannels; ++ch)
        channels[ch] = buffer.getWritePointer (ch);
    // Both channels in one sample loop, so that their Newton chains overlap.
    MuffStage::processCascade (&stage, 1, channels, numChannels, n, controls, iterations);

    // The output high-pass and level run after the stage, with the inverting gain worked out fresh
    // each piece.
    io.processOutput (buffer, outputGain());
}

} // namespace gsc
