#pragma once

#include <juce_opengl/juce_opengl.h>

#include "framework/meters/IRenderer.h"
#include "framework/meters/vg/Context.h"

#include <functional>
#include <memory>
#include <vector>

namespace cmn
{
/** Draws every registered IRenderer that is showing inside the target component, clipped and
    transformed to its place, beneath JUCE's ordinary component painting.

    With OpenGL (the editor's case) it owns a juce::OpenGLContext on the target and draws on
    JUCE's GL thread; without, the same render pass draws into an image on whichever single
    thread calls renderFrame. Frames are paced to at most 60 per second by a message-thread
    timer, which also records every component's geometry for the render thread. */
class RenderManager : private juce::ComponentListener,
                      private juce::OpenGLRenderer,
                      private juce::Timer
{
public:
    using ContextCreatedCallback = std::function<void (RenderContext&)>;

    static constexpr juce::uint32 clearColour = 0xff555555;
    static constexpr int framesPerSecond = 60;

    explicit RenderManager (ContextCreatedCallback onContextCreated = {}, bool useOpenGL = true);
    ~RenderManager() override;

    void attachTo (juce::Component& target);
    void detach();
    bool isAttached() const noexcept { return target != nullptr; }

    void registerComponent (juce::Component* c);
    /** Blocks until the render thread has released the component's resources. */
    void unregisterComponent (juce::Component* c);

    int indexOf (juce::Component* c) const;
    bool isInsideTarget (juce::Component* c) const;
    void repaintAll();

    /** Without OpenGL: one frame at `scale` into `image` (physical pixels), on the calling thread. */
    void renderFrame (juce::Image& image, float scale);
    /** Message thread: takes every component's geometry for the next frame (the timer does it too). */
    void recordLayout();

    /** GL thread, after each frame's drawing is flushed and before JUCE paints the component
        layer over it: where frame captures read the framebuffer. Set before attaching. */
    void setFrameEndCallback (std::function<void (juce::OpenGLContext&)> callback) { onFrameEnd = std::move (callback); }

    juce::OpenGLContext& getOpenGLContext() noexcept { return openGL; }
    bool isContextAlive() const noexcept { return contextAlive.load(); }
    int getFrameCount() const noexcept { return frameCount.load(); }

    /** The scissor of a component at (bounds) logical pixels under `scale`, in physical pixels. */
    static juce::Rectangle<int> scaledBounds (juce::Rectangle<int> bounds, float scale);

private:
    struct Entry
    {
        juce::Component* component = nullptr;
        juce::WeakReference<IRenderer> renderer;
        IRenderer* rendererPtr = nullptr;
        int current = 0, wanted = 0;
        bool listening = false;
        // Recorded on the message thread under the state lock.
        juce::Rectangle<int> boundsInTarget, localBounds;
    };

    /** What a pass draws, copied under the locks. */
    struct DrawItem
    {
        IRenderer* renderer;
        juce::Rectangle<int> boundsInTarget, localBounds;
    };

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;
    void timerCallback() override;

    void createContext();
    void destroyContext();
    void renderPass (bool releaseAll, bool draw, float scale, juce::Rectangle<int> visiblePhysical);
    /** Runs a pass without drawing on the render thread (or here without OpenGL) and waits. */
    void runReleasePass();
    void updateWanted (juce::Component& c);
    Entry* findEntry (juce::Component* c);
    void removeEntry (juce::Component* c);

    ContextCreatedCallback onContextCreated;
    std::function<void (juce::OpenGLContext&)> onFrameEnd;
    const bool useOpenGL;
    juce::OpenGLContext openGL;
    std::unique_ptr<vg::Context> vg;
    juce::Component* target = nullptr;
    std::atomic<bool> contextAlive { false };
    std::atomic<int> frameCount { 0 };
    juce::Rectangle<int> targetBounds; // recorded, logical
    double lastFrameMs = 0.0;

    mutable juce::CriticalSection listLock, stateLock;
    // Held for a whole pass: lets the message thread wait out a frame before an entry goes.
    juce::CriticalSection frameLock;
    std::vector<std::unique_ptr<Entry>> entries;
    std::vector<DrawItem> drawList, initList; // render thread only
};

} // namespace cmn
