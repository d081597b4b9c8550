/*
 * Sets up a gtest fixture that opens the product editor over a fresh processor, with the editor's
 * panel factories returning empty components of fixed sizes so that layout and painting can be
 * checked without the product's artwork. SetUp writes the view mode and scale into the shared
 * settings before it constructs the processor, so every test starts from the same view. open()
 * constructs an editor and calls openView on it right away. paint() renders a component at a scale
 * into an image, writePng saves that image under the build folder, and pump runs the message loop
 * so queued updates are delivered.
 */
#pragma once

#include "framework/resources/SettingsFile.h"
#include "product/GrindstoneEditor.h"
#include "product/GrindstoneProcessor.h"

#include <gtest/gtest.h>

/** The product editor with stand-in panels of the product's sizes: a 1024 x 256 control panel
    in a frame that can collapse, and a 1330 x 302 compact strip. */
struct FakePanelEditor : GrindstoneEditor
{
    using GrindstoneEditor::GrindstoneEditor;

    /* Returns an empty component of the given size; the panel and frame overrides below are all
       built with it. */
    static std::unique_ptr<juce::Component> box (int w, int h)
    {
        auto c = std::make_unique<juce::Component>();
        c->setSize (w, h);
        return c;
    }

    std::unique_ptr<juce::Component> createControlPanel() override { return box (1024, 256); }
    std::unique_ptr<juce::Component> createCompactControlPanel() override { return box (1330, 302); }
    std::unique_ptr<juce::Component> createControlPanelFrame (cmn::PluginEditor&, juce::Component& panel) override
    {
        /* The frame takes the wrapped panel's size, so it adds no border: a 1024 x 256 panel gives
           a 1024 x 256 frame. */
        auto frame = box (panel.getWidth(), panel.getHeight());
        /* The panel is passed by reference and added as a child, so the frame does not own it. */
        frame->addAndMakeVisible (panel);
        return frame;
    }
    /* Collapsing only flips this flag; nothing in this class resizes the frame. */
    bool isControlPanelFrameCollapsed() const override { return collapsed; }
    void setControlPanelFrameCollapsed (bool c) override { collapsed = c; }

    bool collapsed = false;
};

/** A processor in the full view at scale 1, whatever earlier tests left in the shared settings. */
struct EditorFixture : ::testing::Test
{
    std::shared_ptr<cmn::SettingsFile> settings = cmn::SettingsFile::getInstance();
    std::unique_ptr<GrindstoneProcessor> processor;

    void SetUp() override
    {
        /* The settings object is shared by every test, so these values are reset before each
           processor and editor is built. */
        settings->setValue ("view_mode", 0);
        settings->setValue ("view_scale", 1.0);
        processor = std::make_unique<GrindstoneProcessor>();
    }

    template <typename Editor = FakePanelEditor>
    std::unique_ptr<Editor> open (GrindstoneProcessor& p)
    {
        /* Any editor type constructible from the processor works; openView runs before the editor
           is handed back. */
        auto e = std::make_unique<Editor> (p);
        e->openView();
        return e;
    }

    template <typename Editor = FakePanelEditor>
    std::unique_ptr<Editor> open() { return open<Editor> (*processor); }

    /* Runs the message loop for the given milliseconds (20 by default), so that asynchronous
       updates reach components before a check. */
    static void pump (int ms = 20) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    static juce::Image paint (juce::Component& c, float scale = 1.0f)
    {
        /* The image is the component's size times the scale, rounded, and cleared to transparent:
           at scale 2 a 1144-wide editor gives 2288 pixels. */
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) c.getWidth() * scale),
                           juce::roundToInt ((float) c.getHeight() * scale), true);
        juce::Graphics g (image);
        /* Drawing is scaled so that the component paints at device pixels rather than being
           stretched afterwards. */
        g.addTransform (juce::AffineTransform::scale (scale));
        c.paintEntireComponent (g, false);
        return image;
    }

    /** Writes a PNG beside the test binary, to look at. */
    static void writePng (const juce::Image& image, const juce::String& name)
    {
        auto file = juce::File (KG_BINARY_DIR).getChildFile ("screens").getChildFile (name + ".png");
        file.getParentDirectory().createDirectory();
        /* The old file is removed first because juce::FileOutputStream writes at the end of an
           existing file. */
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
};
