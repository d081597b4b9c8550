#pragma once

#include "pedalboard/blocks/OmegaProvider.h"
#include "plugin_base/dsp/LinearRamp.h"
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

    /** One sample through the tree; the controls stay as they are. */
    float processSample (float x) noexcept { return flat.step (x); }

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

    /** The tree's per-sample arithmetic written out as one function over plain members:
        the waves of every element, in the order the adaptors pass them, with the states
        in registers for a whole block. The element objects below keep the impedances,
        the op-amp node's matrix and the diode terms; refresh() copies what a sample
        needs from them after any change. Reflection-free ports (the load, the op-amp
        node's up port) contribute no terms. */
    struct Flat
    {
        // Coefficients, from the elements.
        float inputSplit = 0.5f;  // input coupling's share of the input node's conductance
        float loopSplit = 0.5f;   // gain network's share of the loop node's conductance
        float gainDecay = 0.0f;   // gain network: reflected wave per unit of state
        float voiceLeak = 0.0f;   // voice leg: state change per unit of wave difference
        float bias = 0.0f;        // supply voltage of the bias and voice sources
        float logTerm = 0.0f;     // the diode pair's ln(R Is / Vt)
        float S[4][3] {};         // op-amp node rows, columns 0 (up) to 2; the load reflects 0

        // States.
        float coupling = 0.0f;    // input capacitor's history
        float lastInput = 0.0f;   // the source voltage of the previous sample
        float voice = 0.0f;       // voice capacitor's history
        float gain = 0.0f;        // gain network's history

        void reset() noexcept { coupling = lastInput = voice = gain = 0.0f; }

        inline float step (float x) noexcept
        {
            // Waves up from the leaves.
            const float bCoupling = x + coupling - lastInput;
            lastInput = x;
            const float inputDiff = bias - bCoupling;
            const float bInput = bias - inputSplit * inputDiff;
            const float bVoice = -(voice + bias);
            const float bOpAmp = S[0][1] * bInput + S[0][2] * bVoice;
            const float bGain = gain * gainDecay;
            const float loopDiff = bOpAmp - bGain;
            const float bLoop = bOpAmp - loopSplit * loopDiff;

            // The diode pair closes the loop.
            const float sign = (bLoop > 0.0f) ? 1.0f : (bLoop < 0.0f ? -1.0f : 0.0f);
            const float m = bLoop * sign * (1.0f / diodeVt);
            const float bDiodes = bLoop - (2.0f * diodeVt) * sign
                                              * (OmegaProvider::omega (logTerm + m) - OmegaProvider::omega (logTerm - m));

            // Waves down to the leaves.
            const float aOpAmp = bDiodes + bLoop - bOpAmp;
            gain = (aOpAmp + loopDiff) + bGain - gain;
            const float aInput = S[1][0] * aOpAmp + S[1][1] * bInput + S[1][2] * bVoice;
            const float aVoice = S[2][0] * aOpAmp + S[2][1] * bInput + S[2][2] * bVoice;
            const float aLoad = S[3][0] * aOpAmp + S[3][1] * bInput + S[3][2] * bVoice;
            coupling = aInput + bInput - bias + inputDiff;
            voice -= (aVoice - bVoice) * voiceLeak;
            return 0.5f * aLoad;
        }
    };

    void refresh() noexcept;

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
    Flat flat;
};
} // namespace gsc
