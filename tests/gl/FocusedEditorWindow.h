#pragma once

#include <gtest/gtest.h>

#include "product/GrindstoneEditor.h"
#include "product/GrindstoneProcessor.h"
#include "support/DesktopHarness.h"
#include "support/MessagePump.h"

#include <memory>

/** The product's editor in a window of its own that holds the X focus, made without a plug-in
    wrapper: the editor treats it as a host's (not the standalone app's). Keys reach a component
    only inside the focused window. A fixture that sets `processor` up before SetUp() opens that
    one's editor. */
struct FocusedEditorWindow : ::testing::Test
{
    std::unique_ptr<GrindstoneProcessor> processor;
    std::unique_ptr<GrindstoneEditor> editor;

    void SetUp() override
    {
        if (! canOpenWindows())
            GTEST_SKIP() << "no display";
        installLoggingXErrorHandler();
        if (processor == nullptr)
            processor = std::make_unique<GrindstoneProcessor>();
        editor = std::make_unique<GrindstoneEditor> (*processor);
        editor->openView();
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        editor->toFront (true);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return editor->isShowing(); }, 10000));
        // The first toFront may come before the window is mapped.
        pumpMessagesUntil ([this]
                           {
                               if (! editor->getPeer()->isFocused())
                                   editor->toFront (true);
                               return editor->getPeer()->isFocused();
                           },
                           10000);
    }

    /** Moves the pointer over the middle of `target`, presses the left button and releases it,
        as the window system delivers them to the editor's window: JUCE asks X where the pointer
        is (a menu or a button checks that it is still over them). */
    void clickOn (juce::Component& target)
    {
        auto* peer = editor->getPeer();
        const auto screen = target.localPointToGlobal (target.getLocalBounds().getCentre().toFloat());
        const auto inPeer = peer->globalToLocal (screen);
        juce::Desktop::setMousePosition (screen.roundToInt());
        for (const auto mods : { juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
        {
            juce::ModifierKeys::currentModifiers = mods;
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
            pumpMessagesUntil ([] { return false; }, 60);
        }
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessagesUntil ([] { return false; }, 50);
        if (editor != nullptr)
            editor->removeFromDesktop();
        editor.reset();
        processor.reset();
    }
};
