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

    float processSample (float x) noexcept
    {
        source.setVoltage (x);
        source.incident (inputSeries.reflected());
        inputSeries.incident (source.reflected());
        return load.voltage();
    }

    static constexpr float potResistance = 100.0e3f;   // ohm, both pots
    static constexpr float trebleUpperShunt = 10.0e3f; // ohm, across the upper treble half
    static constexpr float trebleLowerShunt = 1.0e3f;  // ohm, across the lower treble half

    static float parallel (float x, float y) noexcept { return x * y / (x + y); }

    float getUpPortResistance() const noexcept { return bridge.R; }

private:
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
};
} // namespace gsc
