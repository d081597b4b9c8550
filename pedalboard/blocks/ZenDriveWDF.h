#pragma once

#include "pedalboard/blocks/OmegaProvider.h"
#include "plugin_base/LinearRamp.h"
#include "plugin_base/wdft/CapacitiveVoltageSourceT.h"
#include "plugin_base/wdft/DiodePairT.h"
#include "plugin_base/wdft/ResistiveCapacitiveVoltageSourceT.h"
#include "plugin_base/wdft/ResistiveVoltageSourceT.h"
#include "plugin_base/wdft/ResistorCapacitorParallelT.h"
#include "plugin_base/wdft/ResistorT.h"
#include "plugin_base/wdft/RtypeAdaptor.h"
#include "plugin_base/wdft/WDFParallelT.h"

namespace gsc
{
/** One channel of the overdrive: a non-inverting op-amp stage whose feedback path
    holds the gain resistor, 100 pF and a pair of antiparallel diodes, and whose
    ground leg is the voice network. Output is the voltage across the load, about
    the stage's operating point. Runs on the thread rendering its channel. */
class ZenDriveWDF
{
public:
    /** Scattering matrix of the op-amp node; ports: 0 feedback loop (output to
        inverting input, up), 1 non-inverting input to ground, 2 inverting input to
        ground, 3 output to ground. */
    struct ImpedanceCalc
    {
        template <typename Adaptor>
        static float calcImpedance (Adaptor& node)
        {
            return compute (node.template getPortImpedance<0>(),
                            node.template getPortImpedance<1>(),
                            node.template getPortImpedance<2>(),
                            node.S);
        }

        static float compute (float Ra, float Rb, float Rc, kvb::wdft::ScatteringMatrix<4>& S) noexcept;
    };

    ZenDriveWDF();

    /** Sets the rate and the bias and clears every wave and history; ramps snap. */
    void prepare (double sampleRate);

    /** New control targets: gain taper value (0.001 to 1) and voice amount (1 - voice). */
    void setTargets (float gainTaper, float voiceAmount) noexcept;

    /** In place; real-time safe. */
    void processBlock (float* samples, int numSamples) noexcept;

    float processSample (float x) noexcept
    {
        inputCoupling.setVoltage (x);
        diodes.incident (loopNode.reflected());
        loopNode.incident (diodes.reflected());
        return outputLoad.voltage();
    }

    static float gainResistor (float gainTaper) noexcept { return maxGainResistance * gainTaper; }
    static float voiceResistor (float voiceAmount) noexcept { return 1000.0f + 10000.0f * voiceAmount; }

    static constexpr float maxGainResistance = 500000.0f; // ohm
    static constexpr float diodeIs = 5.241436e-10f;       // A
    static constexpr float diodeVt = 0.07877217f;         // V, thermal voltage times ideality

    // Read access for measurement.
    float getLoopResistance() const noexcept { return loopNode.R; }
    float getOpAmpPortResistance() const noexcept { return opAmpNode.R; }
    float getDiodeLogTerm() const noexcept { return diodes.getLogTerm(); }
    const kvb::wdft::ScatteringMatrix<4>& getScatteringMatrix() const noexcept { return opAmpNode.S; }

private:
    void applyControls (float gainTaper, float voiceAmount) noexcept;

    using InputCoupling = kvb::wdft::CapacitiveVoltageSourceT<float>;
    using InputBias = kvb::wdft::ResistiveVoltageSourceT<float>;
    using InputNode = kvb::wdft::WDFParallelT<InputCoupling, InputBias>;
    using VoiceLeg = kvb::wdft::ResistiveCapacitiveVoltageSourceT<float>;
    using OutputLoad = kvb::wdft::ResistorT<float>;
    using OpAmpNode = kvb::wdft::RtypeAdaptor<0, ImpedanceCalc, InputNode, VoiceLeg, OutputLoad>;
    using GainNetwork = kvb::wdft::ResistorCapacitorParallelT<float>;
    using LoopNode = kvb::wdft::WDFParallelT<GainNetwork, OpAmpNode>;

    InputCoupling inputCoupling { 470.0e-9f };       // input coupling cap, driven by the signal
    InputBias inputBias { 470.0e3f };                // 470k from the bias supply to the + input
    InputNode inputNode { inputCoupling, inputBias }; // Port 1 of the op-amp: + input to ground
    VoiceLeg voiceLeg { 11.0e3f, 100.0e-9f };        // Port 2: voice resistor + 100 nF to the bias supply
    OutputLoad outputLoad { 1.0e6f };                // Port 3: 1M load at the output
    OpAmpNode opAmpNode { inputNode, voiceLeg, outputLoad };
    GainNetwork gainNetwork { maxGainResistance, 100.0e-12f }; // gain resistor ∥ 100 pF
    LoopNode loopNode { gainNetwork, opAmpNode };              // feedback path, output to - input
    kvb::wdft::DiodePairT<LoopNode, OmegaProvider> diodes { loopNode, diodeIs, diodeVt };

    kvb::LinearRamp voiceRamp; // 1 - voice
    kvb::LinearRamp gainRamp;  // gain taper value
};
} // namespace gsc
