/*
 * Checks what the processor base class offers a host when its hooks are empty. That covers the ten
 * common parameters with their ids, names, defaults and types, fixed answers to host queries, a
 * single nameless program and the accepted bus layouts. It also checks parameter attachments and
 * that a memory warning clears the undo history. Editor messages must go nowhere without an
 * editor, even when posted just before the processor is destroyed. The constants of the shared app
 * adapter are checked last.
 */
#include <gtest/gtest.h>

#include "framework/core/IAppAdapter.h"
#include "framework/audio/PluginProcessor.h"
#include "pedalboard/processor/ProcessorParts.h"
#include "plugin_base/params/BoolParameter.h"
#include "plugin_base/params/PercentParameter.h"
#include "plugin_base/params/VolumeFaderParameter.h"

#include <cmath>

namespace
{
// All hooks are empty, so these tests see only what the base class does.
class TestProcessor : public cmn::PluginProcessor
{
public:
    TestProcessor() : cmn::PluginProcessor (gsc::makeProcessorParts()) {}
    void prepareHook (double, int) override {}
    void releaseHook() override {}
    void processHook (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
};

// Pumps the message loop for `ms` milliseconds so that posted messages get their chance to run.
void runMessageLoop (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}
} // namespace

TEST (PluginProcessorLayout, TenCommonParametersInOrderWithTheirDefaults)
{
    TestProcessor p;
    const auto& params = p.getParameters();
    // Only the first ten parameters are checked; further ones are allowed.
    ASSERT_GE (params.size(), 10);

    struct Row
    {
        const char* id;
        const char* name;
        const char* text;
    };
    const Row rows[] = {
        { "bypass", "Bypass", "Off" },
        { "in_mode", "Mode", "Mono" },
        { "in_level", "In Gain", "0 dB" },
        { "out_level", "Out Gain", "0 dB" },
        { "dry_wet", "Dry/Wet Proportion", "100%" },
        { "os_factor", "Oversampling Factor", "Off" },
        { "os_mode", "Oversampling Mode", "Min. Phase" },
        { "os_render_same", "Same settings for rendering", "On" },
        { "os_render_factor", "Rendering Factor", "Off" },
        { "os_render_mode", "Rendering Mode", "Min. Phase" },
    };
    for (int i = 0; i < 10; ++i)
    {
        // Each row is checked for id, name, displayed default text and a version hint of 100.
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), rows[i].id);
        EXPECT_EQ (param->getName (100), rows[i].name);
        EXPECT_EQ (param->getCurrentValueAsText(), rows[i].text) << rows[i].id;
        EXPECT_EQ (param->getVersionHint(), 100) << rows[i].id;
    }

    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (params[1]);
    ASSERT_NE (mode, nullptr);
    EXPECT_EQ (mode->choices, juce::StringArray ({ "Stereo", "Left", "Right", "Mono" }));
    // Mono is the last of four choices, so its normalised default is 1.0.
    EXPECT_FLOAT_EQ (params[1]->getDefaultValue(), 1.0f);

    EXPECT_NE (dynamic_cast<kvb::BoolParameter*> (params[0]), nullptr);
    EXPECT_NE (dynamic_cast<kvb::PercentParameter*> (params[4]), nullptr);
    for (int i : { 2, 3 })
    {
        auto* fader = dynamic_cast<kvb::VolumeFaderParameter*> (params[i]);
        ASSERT_NE (fader, nullptr);
        EXPECT_NEAR (fader->getDefaultValue(), 0.7408182f, 1e-6f) << "unity gain, not mid-travel";
        EXPECT_FLOAT_EQ (fader->getFloorDb(), -96.0f);
        EXPECT_FLOAT_EQ (fader->getTopDb(), 6.0f);
    }
    // The host bypass parameter is the same object as parameter 0.
    EXPECT_EQ (p.getBypassParameter(), params[0]);
}

TEST (PluginProcessorHost, AnswersTheHostsQueries)
{
    TestProcessor p;
    EXPECT_EQ (p.getName(), "Korvane-Grindstone");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    // Before any prepare the rate reads 0 and the block size 1024.
    EXPECT_DOUBLE_EQ (p.getPreparedSampleRate(), 0.0);
    EXPECT_EQ (p.getPreparedBlockSize(), 1024);
}

TEST (PluginProcessorHost, OneNamelessProgramWhateverTheHostAsks)
{
    TestProcessor p;
    // Program switches and renames are ignored: there is one program, index 0, with an empty name
    // for any index asked.
    p.setCurrentProgram (5);
    p.changeProgramName (0, "Renamed");
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_TRUE (p.getProgramName (0).isEmpty());
    EXPECT_TRUE (p.getProgramName (3).isEmpty());
}

TEST (PluginProcessorHost, BusLayoutsMonoOrStereoWithMatchingSides)
{
    TestProcessor p;
    auto layout = [] (juce::AudioChannelSet in, juce::AudioChannelSet out) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    using S = juce::AudioChannelSet;
    struct Case
    {
        S in, out;
        bool accepted;
    };
    // Only equal mono or equal stereo on both sides is accepted; mismatched sides, surround and a
    // disabled input are refused.
    const Case cases[] = {
        { S::mono(), S::mono(), true },
        { S::stereo(), S::stereo(), true },
        { S::mono(), S::stereo(), false },
        { S::stereo(), S::mono(), false },
        { S::create5point1(), S::create5point1(), false },
        { S::disabled(), S::stereo(), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (p.checkBusesLayoutSupported (layout (c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
}

TEST (PluginProcessorHost, AttachmentsBindToTheMainTreeAndRefuseUnknownIds)
{
    TestProcessor p;
    juce::Slider slider;
    juce::ToggleButton button;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> s (p.createSliderAttachment ("dry_wet", slider));
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> b (p.createButtonAttachment ("bypass", button));
    ASSERT_NE (s, nullptr);
    ASSERT_NE (b, nullptr);
    // The dry/wet default of 100% shows on the slider as 1.0.
    EXPECT_DOUBLE_EQ (slider.getValue(), 1.0);

    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> none (p.createSliderAttachment ("no_such_id", slider));
    // An unknown id yields nullptr.
    EXPECT_EQ (none, nullptr);
}

TEST (PluginProcessorHost, MemoryWarningClearsTheUndoHistory)
{
    TestProcessor p;
    auto& undo = p.getUndoManager();
    undo.beginNewTransaction();
    p.getParameterTree().state.setProperty ("probe", 1, &undo);
    ASSERT_TRUE (undo.canUndo());
    // A memory warning drops the undo history, so the property change can no longer be undone.
    p.memoryWarningReceived();
    EXPECT_FALSE (undo.canUndo());
}

TEST (PluginProcessorEditorMessages, NothingIsShownWithoutAnEditor)
{
    int calls = 0;
    {
        TestProcessor p;
        EXPECT_FALSE (p.showDialogOnEditor ("Title", nullptr, 0, 0));
        // Without an editor, an empty message, a question and a message box all fail to reach
        // their callbacks.
        p.postEditorMessage ("", [&] (int) { ++calls; }, "Yes");
        p.postEditorMessage ("Delete?", [&] (int) { ++calls; }, "Yes");
        p.postEditorMessageBox ("Failed", [&] (int) { ++calls; });
        runMessageLoop (20);
        EXPECT_EQ (calls, 0);

        // Posted just before the processor goes: the message must find nothing and do nothing.
        p.postEditorMessageBox ("Late", [&] (int) { ++calls; });
    }
    // This pump runs whatever the late post queued after the processor was destroyed, and the
    // count must still be 0.
    runMessageLoop (20);
    EXPECT_EQ (calls, 0);
}

TEST (AppAdapter, OneSharedAdapterWithTheProductsConstants)
{
    TestProcessor a, b;
    // Two processors exist, yet every call returns the same adapter instance.
    auto* adapter = cmn::IAppAdapter::getInstance();
    ASSERT_NE (adapter, nullptr);
    EXPECT_EQ (adapter, cmn::IAppAdapter::getInstance());
    EXPECT_EQ (adapter->getProductTitle(), "Korvane-Grindstone");
    EXPECT_EQ (adapter->getVersionString(), "1.0.0");
    EXPECT_EQ (adapter->getLogoResourceId(), 36);
    EXPECT_TRUE (adapter->getContactUrl().endsWith ("/contact/"));
    EXPECT_EQ (adapter->getPresetFileExtension(), ".grindstone_preset");
    EXPECT_EQ (adapter->getBundleIdentifier(), "com.korvane.grindstone");
    EXPECT_EQ (adapter->getPluginCode(), "gstn");
    // No plug-in wrapper runs these processors.
    EXPECT_EQ (adapter->wrapperType.load(), 0);
    EXPECT_DOUBLE_EQ (static_cast<double> (adapter->tailLength.getValue()), 0.0);
    EXPECT_EQ (adapter->standaloneDeviceManager, nullptr);
}
