#pragma once

#include "plugin_base/wdft/CapacitorT.h"
#include "plugin_base/wdft/IdealVoltageSourceT.h"
#include "plugin_base/wdft/ResistorCapacitorParallelT.h"
#include "plugin_base/wdft/ResistorCapacitorSeriesT.h"
#include "plugin_base/wdft/ResistorT.h"
#include "plugin_base/wdft/RtypeAdaptor.h"
#include "plugin_base/wdft/WDFParallelT.h"
#include "plugin_base/wdft/WDFSeriesT.h"

namespace gsc
{
/** One channel of the passive bass/treble tone stack. The bridge between the input
    node, the output node, the bass wiper and ground is one R-type adaptor; the
    output is the voltage across the 1M load. Runs on the thread rendering its
    channel. */
class BaxandallWDF
{
public:
    /** Scattering matrix of the bridge; ports as (plus, minus): 0 (Out, In),
        1 (ground, Out), 2 (Out, B), 3 (ground, B), 4 (B, In), 5 up (In, ground). */
    struct ImpedanceCalc
    {
        template <typename Adaptor>
        static float calcImpedance (Adaptor& bridge)
        {
            return compute (bridge.template getPortImpedance<0>(),
                            bridge.template getPortImpedance<1>(),
                            bridge.template getPortImpedance<2>(),
                            bridge.template getPortImpedance<3>(),
                            bridge.template getPortImpedance<4>(),
                            bridge.S);
        }

        static float compute (float R0, float R1, float R2, float R3, float R4,
                              kvb::wdft::ScatteringMatrix<6>& S) noexcept;
    };

    BaxandallWDF();

    /** Sets the rate of every reactive element and clears every wave and history. */
    void prepare (double sampleRate);

    /** Bass and treble pot positions (0.01 to 0.99); the network is recomputed once. */
    void setPotPositions (float bass, float treble);

    /** One sample through the tree at the current pot positions. */
    float processSample (float x) noexcept { return flat.step (x); }

    /** A block in place at the current pot positions. */
    void processBlock (float* samples, int numSamples) noexcept
    {
        auto local = flat;  // in registers for the block
        for (int i = 0; i < numSamples; ++i)
            samples[i] = local.step (samples[i]);
        flat = local;
    }

    static constexpr float potResistance = 100.0e3f;   // ohm, both pots
    static constexpr float trebleUpperShunt = 10.0e3f; // ohm, across the upper treble half
    static constexpr float trebleLowerShunt = 1.0e3f;  // ohm, across the lower treble half

    static float parallel (float x, float y) noexcept { return x * y / (x + y); }

    float getUpPortResistance() const noexcept { return bridge.R; }

private:
    /** The tree's per-sample arithmetic written out as one function over plain members:
        the waves of every element in the order the adaptors pass them, with the five
        capacitor states in registers for a whole block. The element objects keep the
        impedances and the bridge matrix; refresh() copies what a sample needs after
        any change. Ports that reflect nothing (the resistors, the bridge's up port)
        contribute no terms. */
    struct Flat
    {
        float inputSplit = 0.5f;       // bridge's share of the input series resistance
        float loadSplit = 0.5f;        // load's share of the output leg's conductance
        float bassLowerSplit = 0.5f;   // 1k's share of port 3's resistance
        float bassUpperSplit = 0.5f;   // 10k's share of port 4's resistance
        float trebleUpperLeak = 0.0f;  // series R-C: state change per unit of wave
        float trebleLowerLeak = 0.0f;
        float bassLowerDecay = 0.0f;   // parallel R-C: reflected wave per unit of state
        float bassUpperDecay = 0.0f;
        float S[6][5] {};              // bridge rows, columns 0 to 4 (the up column is 0 at the up row)
        float upColumn[5] {};          // S[i][5] for the down rows

        float inputCap = 0.0f, trebleUpper = 0.0f, trebleLower = 0.0f, bassLower = 0.0f, bassUpper = 0.0f;

        void reset() noexcept { inputCap = trebleUpper = trebleLower = bassLower = bassUpper = 0.0f; }

        inline float step (float x) noexcept
        {
            // Waves up from the leaves into the bridge.
            const float a0 = -trebleUpper;
            const float bLower = -trebleLower;
            const float a1 = bLower - loadSplit * bLower;
            const float bBassLower = bassLower * bassLowerDecay;
            const float bBassUpper = bassUpper * bassUpperDecay;
            const float a3 = -bBassLower;
            const float a4 = -bBassUpper;
            const float bBridge = (S[5][0] * a0 + S[5][1] * a1) + (S[5][3] * a3 + S[5][4] * a4);

            // The source drives the input series adaptor.
            const float bSeries = -(bBridge + inputCap);
            const float aSeries = 2.0f * x - bSeries;
            const float aBridge = bBridge - (aSeries + bBridge + inputCap) * inputSplit;
            inputCap = -(aSeries + aBridge);

            // Waves down from the bridge to the leaves.
            const auto row = [&] (int i) {
                return (S[i][0] * a0 + S[i][1] * a1) + (S[i][3] * a3 + S[i][4] * a4) + upColumn[i] * aBridge;
            };
            const float b0 = row (0), b1 = row (1), b3 = row (3), b4 = row (4);
            trebleUpper -= (b0 + trebleUpper) * trebleUpperLeak;
            const float aLower = b1 + a1 - bLower;
            const float aLoad = aLower + bLower;
            trebleLower -= (aLower + trebleLower) * trebleLowerLeak;
            const float aR3 = -(b3 + bBassLower) * bassLowerSplit;
            bassLower = -(b3 + aR3) + bBassLower - bassLower;
            const float aR4 = -(b4 + bBassUpper) * bassUpperSplit;
            bassUpper = -(b4 + aR4) + bBassUpper - bassUpper;
            return 0.5f * aLoad;
        }
    };

    void refresh() noexcept;

    using TrebleUpper = kvb::wdft::ResistorCapacitorSeriesT<float>;
    using Load = kvb::wdft::ResistorT<float>;
    using TrebleLower = kvb::wdft::ResistorCapacitorSeriesT<float>;
    using OutputLeg = kvb::wdft::WDFParallelT<Load, TrebleLower>;
    using Resistor = kvb::wdft::ResistorT<float>;
    using BassPot = kvb::wdft::ResistorCapacitorParallelT<float>;
    using BassLower = kvb::wdft::WDFSeriesT<Resistor, BassPot>;
    using BassUpper = kvb::wdft::WDFSeriesT<Resistor, BassPot>;
    using Bridge = kvb::wdft::RtypeAdaptor<5, ImpedanceCalc, TrebleUpper, OutputLeg, Resistor, BassLower, BassUpper>;
    using InputCap = kvb::wdft::CapacitorT<float>;
    using InputSeries = kvb::wdft::WDFSeriesT<Bridge, InputCap>;

    float bassPosition = 0.5f;
    float treblePosition = 0.5f;

    // Port 0: upper treble half ∥ 10k, in series with 6.4 nF (In to Out)
    TrebleUpper trebleUpper { parallel (0.5f * potResistance, trebleUpperShunt), 6.4e-9f };
    // Port 1: the 1M load ∥ (lower treble half ∥ 1k, in series with 64 nF) (Out to ground)
    Load load { 1.0e6f };
    TrebleLower trebleLower { parallel (0.5f * potResistance, trebleLowerShunt), 6.4e-8f };
    OutputLeg outputLeg { load, trebleLower };
    // Port 2: 10k from the bass wiper to Out
    Resistor wiperResistor { 10.0e3f };
    // Port 3: 1k in series with (lower bass half ∥ 220 nF) (B to ground)
    Resistor bassLowerResistor { 1.0e3f };
    BassPot bassLowerPot { 0.5f * potResistance, 2.2e-7f };
    BassLower bassLower { bassLowerResistor, bassLowerPot };
    // Port 4: 10k in series with (upper bass half ∥ 22 nF) (In to B)
    Resistor bassUpperResistor { 10.0e3f };
    BassPot bassUpperPot { 0.5f * potResistance, 2.2e-8f };
    BassUpper bassUpper { bassUpperResistor, bassUpperPot };

    Bridge bridge { trebleUpper, outputLeg, wiperResistor, bassLower, bassUpper };
    InputCap inputCap { 1.0e-6f };                 // 1 uF input coupling
    InputSeries inputSeries { bridge, inputCap };  // source -> cap -> bridge (In to ground)
    kvb::wdft::IdealVoltageSourceT<InputSeries> source { inputSeries };
    Flat flat;
};
} // namespace gsc
