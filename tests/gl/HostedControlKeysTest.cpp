// In a host the editor's window keeps the keyboard only while a text field is edited; where a
// host leaves the X focus in that window all the same, the keys it gets must not reach a knob,
// a switch or the preset box: a click on one leaves the focus on none of them, and Return,
// space or Tab after it change no parameter and no preset.

#include <gtest/gtest.h>

#include "framework/controls/ParamRotaryKnob.h"
#include "framework/controls/ParamSwitch.h"
#include "framework/editor/PluginToolbar.h"
#include "pedalboard/presets/PresetsComp.h"
#include "FocusedEditorWindow.h"

#include <vector>

namespace
{
void settle (int ms)
{
    pumpMessagesUntil ([] { return false; }, ms);
}

template <typename T>
std::vector<T*> findShowingOfType (juce::Component& root)
{
    std::vector<T*> found;
    std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
    {
        if (auto* t = dynamic_cast<T*> (&c); t != nullptr && c.isShowing())
            found.push_back (t);
        for (auto* child : c.getChildren())
            walk (*child);
    };
    walk (root);
    return found;
}

/** The editor in a focused window, with the first factory preset loaded. */
struct HostedControlKeys : FocusedEditorWindow
{
    void SetUp() override
    {
        processor = std::make_unique<GrindstoneProcessor>();
        processor->getPresetManager()->loadPresetAt (0);
        FocusedEditorWindow::SetUp();
    }

    std::vector<float> parameterValues() const
    {
        std::vector<float> values;
        for (auto* p : processor->getParameters())
            values.push_back (p->getValue());
        return values;
    }

    /** Names of the parameters whose values differ. */
    juce::StringArray changed (const std::vector<float>& before) const
    {
        juce::StringArray names;
        const auto now = parameterValues();
        for (size_t i = 0; i < now.size() && i < before.size(); ++i)
            if (now[i] != before[i])
                names.add (processor->getParameters()[(int) i]->getName (64));
        return names;
    }
};

const juce::KeyPress returnKey (juce::KeyPress::returnKey), space (juce::KeyPress::spaceKey, 0, ' '),
    tab (juce::KeyPress::tabKey), backTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0),
    down (juce::KeyPress::downKey), right (juce::KeyPress::rightKey);

/** Key sequences a user meaning the host's shortcuts may press after the click. */
const std::vector<std::vector<juce::KeyPress>> keySequences {
    { returnKey }, { space }, { tab, returnKey }, { tab, space }, { tab, tab, returnKey }, { backTab, returnKey }, { down }, { right },
};
} // namespace

// Each control kind is clicked (a switch flips then, as it should), then every key sequence
// is pressed: nothing more may change, and no control holds the focus.
TEST_F (HostedControlKeys, AfterAClickOnAControlReturnSpaceAndTabChangeNothing)
{
    auto knobs = findShowingOfType<cmn::ParamRotaryKnob> (*editor);
    auto switches = findShowingOfType<cmn::ParamSwitch> (*editor);
    ASSERT_FALSE (knobs.empty());
    ASSERT_GE (switches.size(), 2u);
    auto& presetBox = dynamic_cast<gsc::PresetsComp&> (editor->getToolbar()->getPresetsComp()).getComboBox();

    struct Case
    {
        const char* what;
        juce::Component* target;
    };
    const Case cases[] {
        { "the first knob", &knobs.front()->getSlider() },
        { "the first switch", &switches.front()->getButton() },
        { "the second switch", &switches[1]->getButton() },
        { "the preset box", &presetBox },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clickOn (*c.target);
        // The preset box opens its menu on the click: closed again as a user would, by a click
        // elsewhere (the menu's own keys are not the point here).
        juce::PopupMenu::dismissAllActiveMenus();
        settle (300);
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        EXPECT_TRUE (focused == nullptr || focused == editor.get()) << "focus on " << (focused != nullptr ? focused->getName() : juce::String());

        for (const auto& sequence : keySequences)
        {
            const auto before = parameterValues();
            const auto preset = processor->getPresetManager()->getCurrentPresetPosition();
            juce::String pressed;
            for (const auto& key : sequence)
            {
                editor->getPeer()->handleKeyPress (key);
                pressed << key.getTextDescription() << " ";
                settle (20);
            }
            settle (100);
            EXPECT_EQ (changed (before).joinIntoString (", "), juce::String()) << pressed;
            EXPECT_EQ (processor->getPresetManager()->getCurrentPresetPosition(), preset) << pressed;
        }
    }
}

// Controls still take the pointer: the click on a switch flips it once.
TEST_F (HostedControlKeys, AClickOnASwitchStillFlipsIt)
{
    auto switches = findShowingOfType<cmn::ParamSwitch> (*editor);
    ASSERT_FALSE (switches.empty());
    auto* parameter = processor->getParameters()[0];
    for (auto* p : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->getParameterID() == switches.front()->getParameterId())
            parameter = p;
    const auto before = parameter->getValue();
    clickOn (switches.front()->getButton());
    settle (100);
    EXPECT_NE (parameter->getValue(), before);
}
