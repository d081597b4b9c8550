#include <gtest/gtest.h>

#include "framework/controls/InputSelector.h"
#include "framework/core/ParamIds.h"
#include "support/CommonProcessor.h"
#include "support/MessagePump.h"

#include <atomic>
#include <memory>
#include <thread>

// The input selector shows the input mode and writes it only when the user picks one: opening it
// is no edit. A VST3 host on Linux builds the editor on its own thread while the plug-in's
// message loop runs on another, so the box is set from the parameter only once that loop runs.
TEST (InputSelector, OpeningItWritesNothingAndKeepsTheModeAsItWas)
{
    CommonProcessor processor;
    auto& mode = processor.param (cmn::ParamIds::inMode);
    mode.setValueNotifyingHost (mode.convertTo0to1 (3.0f)); // Mono
    processor.getUndoManager().clearUndoHistory();

    std::unique_ptr<cmn::InputSelector> selector;
    std::atomic<bool> built { false };
    std::thread host ([&] {
        const juce::MessageManagerLock mml;
        selector = std::make_unique<cmn::InputSelector> (processor);
        built = true;
    });
    while (! built)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    host.join();
    pumpMessagesUntil ([] { return false; }, 300);

    EXPECT_FLOAT_EQ (mode.convertFrom0to1 (mode.getValue()), 3.0f) << "the mode stays";
    EXPECT_FALSE (processor.getUndoManager().canUndo()) << "nothing to undo";
    selector.reset();
}
