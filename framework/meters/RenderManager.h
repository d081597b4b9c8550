#pragma once

#include <juce_opengl/juce_opengl.h>

#include "framework/meters/IRenderer.h"
#include "framework/meters/vg/Context.h"
#include "plugin_base/ui/VBlankTimer.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace cmn
{
/** Draws every registered IRenderer that is showing inside the target component.

    A frame is drawn only when something is new: a renderer says so (IRenderer::hasNewFrame,
    polled on the message thread at most 60 times a second, on the window's v-blank), its component was laid out
    anew or repainted, or it came into view. Nothing is drawn for a component that is not
    showing (a hidden ancestor, an unmapped or minimised window); with nothing showing the
    timer slows down and no render thread wakes.

    Three backends:
    - software (the editor's): a render thread of its own draws each renderer into an image at
      the component's physical scale; the message thread only copies the finished image under
      the component's own painting, through the normal window. No frame holds the message
      thread beyond that copy, no OpenGL context exists, and the same path works on any display.
    - openGL: a juce::OpenGLContext on the target, renderers drawn on JUCE's GL thread beneath
      the component layer JUCE paints over them. JUCE takes the message-manager lock for every
      frame of such a context, so it is not what an editor uses. When the display cannot give a
      context (OpenGLSupport) it falls back to the software backend.
    - manual: frames are drawn only by renderFrame on the calling thread (tests, benchmarks);
      renderers count as shown while they and their ancestors up to the target are visible. */
class RenderManager : private juce::ComponentListener,
                      private juce::OpenGLRenderer
{
public:
    using ContextCreatedCallback = std::function<void (RenderContext&)>;

    enum class Backend
    {
        openGL,
        software,
        manual
    };

    static constexpr juce::uint32 clearColour = 0xff555555;
    static constexpr int framesPerSecond = 60;
    /** How often the timer looks for a renderer coming into view while none is showing. */
    static constexpr int idlePollsPerSecond = 4;
    /** How often it looks for news once the showing renderers have had none for quietAfterTicks
        ticks: a still screen then costs few wake-ups, and the first news waits one slow tick. */
    static constexpr int quietPollsPerSecond = 20;
    static constexpr int quietAfterTicks = framesPerSecond / 2;

    explicit RenderManager (ContextCreatedCallback onContextCreated = {}, Backend backend = Backend::openGL);
    /** `useOpenGL` false: the manual backend. */
    RenderManager (ContextCreatedCallback onContextCreated, bool useOpenGL);
    ~RenderManager() override;

    void attachTo (juce::Component& target);
    void detach();
    bool isAttached() const noexcept { return target != nullptr; }
    /** The backend in use: openGL falls back to software where the display has no OpenGL. */
    Backend getBackend() const noexcept { return backend; }
    /** Chooses the backend while detached: the editor draws in software, a test may read the
        same renderers through OpenGL frames. */
    void setBackend (Backend newBackend) noexcept
    {
        jassert (! isAttached());
        backend = newBackend;
    }

    void registerComponent (juce::Component* c);
    /** Blocks until the render thread has released the component's resources. */
    void unregisterComponent (juce::Component* c);

    int indexOf (juce::Component* c) const;
    bool isInsideTarget (juce::Component* c) const;
    void repaintAll();

    /** Manual backend: one frame at `scale` into `image` (physical pixels), on the calling thread. */
    void renderFrame (juce::Image& image, float scale);
    /** Message thread: takes every component's geometry for the next frame (the timer does it too). */
    void recordLayout();

    /** GL thread, after each frame's drawing is flushed and before JUCE paints the component
        layer over it: where frame captures read the framebuffer. Set before attaching. */
    void setFrameEndCallback (std::function<void (juce::OpenGLContext&)> callback) { onFrameEnd = std::move (callback); }

    juce::OpenGLContext& getOpenGLContext() noexcept { return openGL; }
    bool isContextAlive() const noexcept { return contextAlive.load(); }
    /** Frames drawn: GL frames, manual frames, or renderer images drawn by the software backend. */
    int getFrameCount() const noexcept { return frameCount.load(); }
    /** Renderers currently drawn (initialised and showing). */
    int getNumShowing() const;

    /** The scissor of a component at (bounds) logical pixels under `scale`, in physical pixels. */
    static juce::Rectangle<int> scaledBounds (juce::Rectangle<int> bounds, float scale);

    /** True when `c`, its ancestors and its window are all visible; unlike Component::isShowing
        it asks the window system at most once per call of `windowShowing`. */
    static bool isShowingOnScreen (const juce::Component& c, const std::function<bool (juce::ComponentPeer&)>& windowShowing);
    /** Whether a window is on screen: not minimised, and mapped with all its ancestors. */
    static bool isWindowShowing (juce::ComponentPeer& peer);
    /** The X connection (a Display*) isWindowShowing asks through, opened on first use; null
        without a display. */
    static void* getWindowCheckConnection();

private:
    /** The software backend's latest image of one renderer, shared with the component's layer. */
    struct Frame
    {
        juce::CriticalSection lock;
        juce::Image image; // guarded by lock
        float scale = 1.0f; // guarded by lock: physical pixels per logical one in `image`
        std::atomic<bool> fresh { false }, dirty { true };
    };
    class FrameLayer;
    class RenderThread;

    struct Entry
    {
        juce::Component* component = nullptr;
        juce::WeakReference<IRenderer> renderer;
        IRenderer* rendererPtr = nullptr;
        int current = 0, wanted = 0;
        bool listening = false, layered = false;
        // Recorded on the message thread under the state lock.
        juce::Rectangle<int> boundsInTarget, localBounds;
        float scale = 1.0f;
        std::atomic<bool> pending { false };
        std::shared_ptr<Frame> frame = std::make_shared<Frame>();
        juce::Image back; // render thread only
    };

    /** What a pass draws, copied under the locks. */
    struct DrawItem
    {
        Entry* entry;
        IRenderer* renderer;
        juce::Rectangle<int> boundsInTarget, localBounds;
        float scale;
    };

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;
    void timerCallback();
    /** Message thread: asks the window system again and ticks at the frame rate, so that a
        renderer that came into view draws within a tick. */
    void lookAgainSoon();

    void createContext();
    void destroyContext();
    void renderPass (bool releaseAll, bool draw, float scale, juce::Rectangle<int> visiblePhysical);
    void drawIntoImage (const DrawItem&);
    void softwarePass();
    /** Runs a pass without drawing on the render thread (or here without OpenGL) and waits. */
    void runReleasePass();
    bool isWanted (juce::Component& c, const std::function<bool (juce::ComponentPeer&)>& windowShowing) const;
    void updateWanted();
    void addLayer (Entry&);
    void removeLayer (Entry&);
    Entry* findEntry (juce::Component* c);
    void removeEntry (juce::Component* c);
    void setTimerRate (int hz);

    ContextCreatedCallback onContextCreated;
    std::function<void (juce::OpenGLContext&)> onFrameEnd;
    Backend backend;
    juce::OpenGLContext openGL;
    std::unique_ptr<vg::Context> vg;
    std::unique_ptr<RenderThread> renderThread;
    juce::Component* target = nullptr;
    std::atomic<bool> contextAlive { false };
    std::atomic<int> frameCount { 0 };
    juce::Rectangle<int> targetBounds; // recorded, logical
    // Ticks on the target window's v-blank: looking for news adds no wake-ups of its own.
    std::unique_ptr<kvb::VBlankTimer> ticker;
    int quietTicks = 0;
    static constexpr double windowCheckMs = 100.0;
    std::map<juce::ComponentPeer*, bool> windowsShowing; // message thread, refreshed every windowCheckMs
    double windowCheckTime = 0.0;
    bool repaintingFrames = false; // message thread: repaints that show a new image, not news
    bool anyShowing = false; // message thread: whether the last tick found a renderer showing

    mutable juce::CriticalSection listLock, stateLock;
    // Held for a whole pass: lets the message thread wait out a frame before an entry goes.
    juce::CriticalSection frameLock;
    std::vector<std::unique_ptr<Entry>> entries;
    std::vector<DrawItem> drawList, initList; // render thread only
};

} // namespace cmn
