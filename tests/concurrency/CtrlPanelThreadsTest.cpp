#include <gtest/gtest.h>

#include "framework/controls/ParamRotaryKnob.h"
#include "product/GrindstoneCtrlPanel.h"
#include "product/GrindstoneProcessor.h"

#include <atomic>
#include <map>
#include <thread>

// The host writes "bypass", "hpf_on", "lpf_on" and a knob's parameter from its own threads
// while the panel lives on the message thread. Built with ThreadSanitizer (KG_TSAN), this run
// must give no race report; in any build the LEDs and the knob settle on the last values.
TEST (CtrlPanelThreads, LedsAndKnobsFollowParametersWrittenFromOtherThreads)
{
    GrindstoneProcessor p;
    GrindstoneCtrlPanel panel (nullptr, p, GrindstoneCtrlPanel::fullViewScale, false);
    panel.createControls();

    auto& tree = p.getParameterTree();
    auto* bypass = tree.getParameter ("bypass");
    std::map<juce::String, juce::RangedAudioParameter*> product;
    for (auto* param : p.getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (param))
            product[r->paramID] = r;
    auto *hpf = product["hpf_on"], *lpf = product["lpf_on"], *gain = product["gain"];
    ASSERT_TRUE (bypass != nullptr && hpf != nullptr && lpf != nullptr && gain != nullptr);

    std::atomic<int> running { 2 };
    const auto writer = [&] (int seed)
    {
        juce::Random random (seed);
        for (int i = 0; i < 3000; ++i)
        {
            bypass->setValueNotifyingHost (random.nextBool() ? 1.0f : 0.0f);
            hpf->setValueNotifyingHost (random.nextBool() ? 1.0f : 0.0f);
            lpf->setValueNotifyingHost (random.nextBool() ? 1.0f : 0.0f);
            gain->setValueNotifyingHost (random.nextFloat());
        }
        --running;
    };
    std::thread a (writer, 1), b (writer, 2);
    while (running > 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    a.join();
    b.join();

    // Final values from one thread, then let the updates land.
    bypass->setValueNotifyingHost (0.0f);
    hpf->setValueNotifyingHost (1.0f);
    lpf->setValueNotifyingHost (0.0f);
    gain->setValueNotifyingHost (1.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    EXPECT_EQ (panel.getHpfLed()->getFrameIndex(), 1);
    EXPECT_EQ (panel.getLpfLed()->getFrameIndex(), 0);
    auto* knob = dynamic_cast<cmn::ParamRotaryKnob*> (panel.findControl ("gain"));
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (knob->getSlider().getFrameForValue(), 127);
}
