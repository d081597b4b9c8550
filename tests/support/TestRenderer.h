#pragma once

#include "framework/meters/IRenderer.h"
#include "framework/meters/RenderManager.h"
#include "framework/meters/vg/Context.h"

#include <atomic>

/** A component that fills far beyond its bounds with one colour through the render manager,
    so that a frame shows exactly where its scissor lies, and counts its render calls. It has
    news for the render manager only when a test says so. */
struct FillRenderer : juce::Component, cmn::IRenderer
{
    FillRenderer (cmn::RenderManager* m, juce::Colour c, bool unregisterWhenDeleted = true)
        : manager (m), colour (c), unregisters (unregisterWhenDeleted)
    {
    }
    ~FillRenderer() override
    {
        if (unregisters && manager != nullptr)
            manager->unregisterComponent (this);
    }

    void glContextCreated (cmn::RenderContext&) override { ++created; }
    void glContextClosing (cmn::RenderContext&) override { ++closed; }
    /** News for one frame when `news` was raised; every frame when `alwaysNew`. */
    bool hasNewFrame() override { return alwaysNew.load() || news.load(); }
    bool fillsOpaque() const override { return declaresOpaque; }
    void render (cmn::RenderContext& ctx, juce::Rectangle<int> visible) override
    {
        news = false;
        ++rendered;
        lastVisible = visible;
        lastSize = ctx.localBounds;
        ctx.vg.beginPath();
        ctx.vg.rect ({ -500.0f, -500.0f, 5000.0f, 5000.0f });
        ctx.vg.fillColour (colour);
        ctx.vg.fill();
    }

    cmn::RenderManager* manager;
    juce::Colour colour;
    bool unregisters;
    /** Said to the manager: the fill covers every pixel with an opaque colour. */
    bool declaresOpaque = false;
    std::atomic<int> created { 0 }, closed { 0 }, rendered { 0 };
    std::atomic<bool> news { false }, alwaysNew { false };
    juce::Rectangle<int> lastVisible, lastSize;
};
