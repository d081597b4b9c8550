#include <gtest/gtest.h>

#include "pedalboard/graph/OversamplingBank.h"
#include "plugin_base/state/DummyProcessor.h"

#include <atomic>
#include <thread>

namespace
{
// A bare processor that owns a tree holding only the oversampling parameters.
class BankHost : public kvb::DummyProcessor
{
public:
    BankHost() : tree (*this, nullptr, "Parameters", makeLayout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        gsc::OversamplingBank::ParameterList list;
        gsc::OversamplingBank::addParameters (list, { 0, 1, 2, 3, 4 }, { 0, 1 }, true, "os");
        return { std::make_move_iterator (list.begin()), std::make_move_iterator (list.end()) };
    }

    juce::AudioProcessorValueTreeState tree;
};
} // namespace

// The chosen oversampler's factor and latency are read on the message thread (the latency report
// after an oversampling switch, a graph edit) while a host prepares on a thread of its own, and a
// prepare replaces every oversampler. Built with ThreadSanitizer (KG_TSAN), this run must give no
// race report; under the address sanitizer, no read of a freed oversampler; in any build, every
// read gives the chosen oversampler's values.
TEST (OversamplingBankThreads, FactorAndLatencyAreReadWhileAPrepareReplacesTheOversamplers)
{
    BankHost host;
    auto* factorParam = host.tree.getParameter ("os_factor");
    factorParam->setValueNotifyingHost (factorParam->convertTo0to1 (3.0f)); // 8x
    gsc::OversamplingBank bank (host.tree, "os");
    bank.prepare (48000.0, 512);
    const int factor = bank.getCurrentFactor(), latency = bank.getCurrentLatency();
    ASSERT_EQ (factor, 8);
    ASSERT_GT (latency, 0);

    std::atomic<bool> done { false };
    std::thread preparing ([&] {
        for (int i = 0; i < 10; ++i)
            bank.prepare (48000.0, 64 << (i % 4));
        done = true;
    });
    int reads = 0, wrong = 0;
    while (! done)
    {
        ++reads;
        wrong += bank.getCurrentFactor() != factor || bank.getCurrentLatency() != latency ? 1 : 0;
    }
    preparing.join();

    EXPECT_EQ (wrong, 0);
    EXPECT_GT (reads, 0);
}
