/*
 * Builds the mouse events the toolkit would send and hands them straight to a component's
 * handlers. GestureCounter records a parameter's gesture begins and ends. PanelFixture builds a
 * GrindstoneCtrlPanel on a plain parent for a fresh processor. Tests look up parameters and
 * controls by id, which throws on an unknown id, and call settle after each change so asynchronous
 * updates arrive. The member order makes the panel go before the parent and the processor it uses.
 */
#pragma once

#include "framework/controls/ParamRotaryKnob.h"
#include "product/GrindstoneCtrlPanel.h"
#include "product/GrindstoneProcessor.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

/** A mouse event on `c` at `pos`, pressed at `down`. */
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, juce::Point<float> down,
                                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1,
                                 bool dragged = false)
{
    /* The press time and the event time are the same instant, so no handler sees time pass.
       Pressure, orientation, rotation and tilts are all zero, and c is both the event component
       and the originating component. */
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, down, now, clicks, dragged);
}

/** A press, optional drag by `offset`, and release: what the toolkit sends for one click or drag. */
inline void pressDragRelease (juce::Component& c, juce::Point<float> at, juce::Point<float> offset = {},
                              juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    /* Handlers are called directly, skipping hit testing and the message queue, so positions are
       in c's local coordinates. */
    c.mouseDown (mouseAt (c, at, at, mods));
    /* A zero offset sends no drag at all, which makes the call a plain click. */
    if (offset != juce::Point<float>())
        c.mouseDrag (mouseAt (c, at + offset, at, mods, 1, true));
    /* The release carries no mouse button, as a real release does, and is flagged as dragged only
       when the pointer moved. */
    c.mouseUp (mouseAt (c, at + offset, at, mods.withoutMouseButtons(), 1, offset != juce::Point<float>()));
}

/** Counts the host gestures and value changes a parameter sees. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    /* The counter must not outlive the parameter, because the destructor removes it from that
       parameter's listener list. */
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++values; }
    /* A starting call counts a begin; any other gesture call counts an end. */
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
    /* Atomic, because a write on another thread, as in setFromHost, calls these listeners on that
       thread. */
    std::atomic<int> begins { 0 }, ends { 0 }, values { 0 };
};

/** The product panel at the full view's scale on a plain parent, bound to a fresh processor. */
struct PanelFixture : ::testing::Test
{
    /* Declared before parent and panel, so it is destroyed last and the panel never refers to a
       destroyed processor. */
    GrindstoneProcessor processor;
    juce::Component parent;
    std::unique_ptr<GrindstoneCtrlPanel> panel;

    void SetUp() override { makePanel (GrindstoneCtrlPanel::fullViewScale, false); }

    void TearDown() override
    {
        /* The panel goes first, then the date override is cleared so one test's date cannot reach
           the next. */
        panel.reset();
        cmn::PluginControlPanel::overrideCurrentDate (std::nullopt);
    }

    void makePanel (float scale, bool compact)
    {
        /* The old panel is removed before the new one is made, so two panels are never bound to
           the processor at once. */
        panel.reset();
        panel = std::make_unique<GrindstoneCtrlPanel> (nullptr, processor, scale, compact);
        /* The parent is 100 px larger than the panel in each direction. */
        parent.setSize (panel->getWidth() + 100, panel->getHeight() + 100);
        parent.addAndMakeVisible (*panel);
        /* Controls are created only after the panel has its size and its parent. */
        panel->createControls();
    }

    juce::RangedAudioParameter& param (const juce::String& id)
    {
        /* A linear search in which the first parameter with a matching paramID wins. */
        for (auto* p : processor.getParameters())
            if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (p); r != nullptr && r->paramID == id)
                return *r;
        /* An unknown id throws, so a mistyped id fails the test with its name rather than yielding
           a reference. */
        throw std::runtime_error ("no parameter " + id.toStdString());
    }

    template <typename Control>
    Control& control (const juce::String& id)
    {
        /* The cast yields null both when no control has the id and when the control is of another
           type; either way the call throws. */
        auto* c = dynamic_cast<Control*> (panel->findControl (id));
        if (c == nullptr)
            throw std::runtime_error ("no control for " + id.toStdString());
        return *c;
    }

    /* Returns the knob's inner slider, which is the component that takes the mouse events. */
    cmn::ParamRotaryKnob::KnobSlider& knob (const juce::String& id) { return control<cmn::ParamRotaryKnob> (id).getSlider(); }

    /** Lets the attachments' and the panel's asynchronous updates run. */
    static void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil (30); }
};
