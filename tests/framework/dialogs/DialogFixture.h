#pragma once

#include "framework/look/LookFixture.h"
#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The shared look, a stand-in editor to show dialogs on, and the synthesised input a user
    gives them. No window: dialogs are modal without one. */
struct DialogFixture : LookFixture
{
    /** Fills itself like an editor, so an overlay shows over something. */
    struct FakeEditor : juce::Component
    {
        std::function<void()> onDelete;
        ~FakeEditor() override
        {
            if (onDelete)
                onDelete();
        }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff3a6ea5)); }
    };

    /** A plain content that says when it goes. */
    struct Content : juce::Component
    {
        Content (int w, int h, bool* deletedFlag = nullptr) : deleted (deletedFlag) { setSize (w, h); }
        ~Content() override
        {
            if (deleted != nullptr)
                *deleted = true;
        }
        bool* deleted;
    };

    /** Counts its calls and its deletion. */
    struct CountingCallback : juce::ModalComponentManager::Callback
    {
        CountingCallback (juce::Array<int>& r, int& d, std::function<void (int)> then = {})
            : results (r), deletions (d), onResult (std::move (then))
        {
        }
        ~CountingCallback() override { ++deletions; }
        void modalStateFinished (int result) override
        {
            results.add (result);
            if (onResult)
                onResult (result);
        }
        juce::Array<int>& results;
        int& deletions;
        std::function<void (int)> onResult;
    };

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        settle();
        LookFixture::TearDown();
    }

    static void pump (int ms = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    /** Lets posted closes and the modal manager's deletions run. */
    static void settle()
    {
        pumpMessagesUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 300);
        pump (20);
    }

    static juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> local)
    {
        const auto p = local.toFloat();
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {},
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p,
                                 now, 1, false);
    }

    static void click (juce::Component& c, juce::Point<int> local)
    {
        c.mouseDown (mouseAt (c, local));
        c.mouseUp (mouseAt (c, local));
    }

    /** The parent painted with its dialogs, at a display scale. */
    static juce::Image paintAt (juce::Component& c, float scale)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) c.getWidth() * scale),
                           juce::roundToInt ((float) c.getHeight() * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        c.paintEntireComponent (g, false);
        return image;
    }

    /** Writes a PNG under the build folder for a person to look at. */
    static void writePng (const juce::Image& image, const juce::String& name)
    {
        const auto folder = juce::File (KG_BINARY_DIR).getChildFile ("dialog_pngs");
        folder.createDirectory();
        const auto file = folder.getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    static void writePngs (juce::Component& c, const juce::String& name)
    {
        writePng (paintAt (c, 1.0f), name + "_x1");
        writePng (paintAt (c, 2.0f), name + "_x2");
    }
};
