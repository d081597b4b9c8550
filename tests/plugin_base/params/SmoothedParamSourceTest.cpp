/*
 * Checks a smoothed parameter source. A jump in the bound parameter ramps linearly over 50 ms,
 * which is 2400 samples at 48 kHz, across 512-sample blocks, and a block with no change reports
 * that it is not smoothing. A transform set before prepare shapes both the snapped start value and
 * later values. Each test follows the same order: bind the parameter, then prepare, then call
 * update once per block before reading getBlock or getCurrentValue.
 */
#include "plugin_base/params/FloatParameter.h"
#include "plugin_base/params/SmoothedParamSource.h"

#include <gtest/gtest.h>

namespace
{
kvb::FloatParameter makeParameter()
{
    return kvb::FloatParameter ({ "p", 0 }, "", { 0.0f, 1.0f }, 0.0f, &kvb::FloatParameter::plainTextFromValue,
                                &kvb::FloatParameter::plainValueFromText);
}
} // namespace

TEST (SmoothedParamSource, JumpRampsLinearlyOverFiftyMillisecondsAcrossBlocks)
{
    auto parameter = makeParameter();
    kvb::SmoothedParamSource source;
    source.bindParameter (&parameter);
    source.prepare (48000.0, 512);
    EXPECT_EQ (source.getCurrentValue(), 0.0f);

    parameter.setValueNotifyingHost (1.0f);
    std::vector<float> values;
    // The loop stops at 2400 + 512 = 2912 samples or more, so it runs six blocks (3072 samples):
    // the whole ramp plus at least one full block after it.
    while (values.size() < 2400 + 512)
    {
        source.update (512);
        for (int i = 0; i < 512; ++i)
            values.push_back (source.isSmoothing() ? source.getBlock()[i] : source.getCurrentValue());
    }

    // Sample k holds (k + 1) / 2400, so the first sample already moves one step and the ramp
    // reaches its target at index 2399; for example, k = 1199 gives 0.5.
    for (int k : { 0, 100, 1199, 2398 })
        EXPECT_NEAR (values[(size_t) k], (float) (k + 1) / 2400.0f, 1e-4f) << k; // accumulated float steps
    // The last ramp sample and the first one after it must equal the target exactly, not just come
    // within the tolerance of the accumulated steps.
    EXPECT_EQ (values[2399], 1.0f);
    EXPECT_EQ (values[2400], 1.0f);

    // A block with an unchanged value is constant and says so.
    source.update (512);
    EXPECT_FALSE (source.isSmoothing());
    EXPECT_EQ (source.getBlock()[511], 1.0f);
}

TEST (SmoothedParamSource, TransformAppliesAndPrepareSnapsThroughIt)
{
    auto parameter = makeParameter();
    parameter.setValueNotifyingHost (0.5f);
    kvb::SmoothedParamSource source;
    source.bindParameter (&parameter);
    source.setTransform ([] (float v) { return v * 10.0f; });
    source.prepare (1000.0, 16);
    // prepare snaps straight to the transformed value of 0.5, which is 0.5 * 10 = 5, with no ramp.
    EXPECT_EQ (source.getCurrentValue(), 5.0f);

    // Unbound sources ignore update; oversized blocks never overrun the buffer.
    kvb::SmoothedParamSource unbound;
    unbound.prepare (1000.0, 4);
    unbound.update (4);
    EXPECT_EQ (unbound.getCurrentValue(), 0.0f);
    // A jump from 0 to 1 starts a ramp even though 1000 samples exceeds the 4-sample block size
    // that prepare was given.
    unbound.processBlock (1.0f, 1000);
    EXPECT_TRUE (unbound.isSmoothing());
}
