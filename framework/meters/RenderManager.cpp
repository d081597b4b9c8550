/*
 * Drives the renderer components registered with it inside one target component, on one of three
 * backends. The first is JUCE's OpenGL context. The second is a software backend that draws each
 * renderer into its own image on a render thread and paints that image through a cached component
 * image. The third is a manual backend. A v-blank timer on the message thread records layout,
 * decides which renderers are wanted, collects their news and wakes the GL or render thread. Under
 * the frame lock, renderPass moves each entry's current state towards its wanted state, setting up
 * or releasing renderers on the way. When several locks are held, the order is frame lock, then
 * list lock, then state lock.
 */
#include "framework/meters/RenderManager.h"
#include "plugin_base/threads/ThreadStopper.h"

#include "framework/meters/OpenGLSupport.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace cmn
{
namespace
{
/** The X connection the showing checks ask through: one per process, opened on first use. */
Display* showingDisplay()
{
    // Opened from the DISPLAY variable on the first call and reused on later calls; null if
    // opening failed, which isWindowShowing treats as showing.
    static Display* const display = XOpenDisplay (nullptr);
    return display;
}
} // namespace

/** Paints the latest image of a renderer under the component's own painting. Owned by the
    component (its cached image), so it lives exactly as long as the component does. */
class RenderManager::FrameLayer : public juce::CachedComponentImage
{
public:
    // Shares the frame with its entry, so the image stays valid for painting even after
    // removeEntry has erased the entry.
    FrameLayer (juce::Component& c, std::shared_ptr<Frame> f, RenderManager& m)
        : owner (c), frame (std::move (f)), manager (m)
    {
    }

    void paint (juce::Graphics& g) override
    {
        // Painted while the manager saw nothing showing: the window has just come on screen
        // (mapped, restored, its host showed it), so look now rather than at the next slow poll.
        if (! manager.anyShowing)
            manager.lookAgainSoon();
        {
            const juce::ScopedLock sl (frame->lock);
            // Nothing is drawn before the first frame or after a release has cleared the image.
            // The image is in device pixels, so 1/scale maps it back to component units: a
            // 200-pixel-wide image at scale 2 covers 100 units.
            if (frame->image.isValid() && frame->scale > 0.0f)
                g.drawImageTransformed (frame->image, juce::AffineTransform::scale (1.0f / frame->scale));
        }
        // The component's own painting runs after the frame image, so it lies on top of it.
        owner.paintEntireComponent (g, false);
    }

    bool invalidateAll() override { return news(); }
    bool invalidate (const juce::Rectangle<int>&) override { return news(); }
    void releaseResources() override {}

private:
    // The timer sets repaintingFrames while it repaints for a finished frame. Without that check,
    // each finished frame would mark itself dirty and cause another render on every tick.
    bool news()
    {
        // A repaint from elsewhere may mean new colours or state: the next frame redraws.
        if (! manager.repaintingFrames)
            frame->dirty = true;
        return true; // the repaint goes on to the window
    }

    juce::Component& owner;
    std::shared_ptr<Frame> frame;
    RenderManager& manager;
};

class RenderManager::RenderThread : public juce::Thread
{
public:
    explicit RenderThread (RenderManager& m) : juce::Thread ("Renderer"), owner (m) {}

    // Sleeps until timerCallback or stop signals. The event resets itself, so several wakes that
    // arrive before a pass merge into a single softwarePass.
    void run() override
    {
        while (! threadShouldExit())
        {
            wake.wait (-1);
            if (! threadShouldExit())
                owner.softwarePass();
        }
    }

    void wakeUp() { wake.signal(); }

    void stop()
    {
        // The exit flag is set before the signal, so the woken loop sees it and leaves without
        // running another pass.
        signalThreadShouldExit();
        wake.signal();
        kvb::ThreadStopper::stop (*this);
    }

private:
    RenderManager& owner;
    juce::WaitableEvent wake;
};

RenderManager::RenderManager (ContextCreatedCallback callback, bool withOpenGL)
    : RenderManager (std::move (callback), withOpenGL ? Backend::openGL : Backend::manual)
{
}

// An OpenGL request falls back to the software backend when the display cannot give a suitable
// context; a manual request is kept as asked.
RenderManager::RenderManager (ContextCreatedCallback callback, Backend wanted)
    : onContextCreated (std::move (callback)), backend (wanted)
{
    if (backend == Backend::openGL && ! OpenGLSupport::canCreateContext())
        backend = Backend::software;

    // Asks for 8-bit colour and alpha, a 16-bit depth buffer and an 8-bit stencil buffer, the same
    // configuration that OpenGLSupport probes for.
    juce::OpenGLPixelFormat format (8, 8, 16, 8);
    format.multisamplingLevel = 0;
    openGL.setPixelFormat (format);
    openGL.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
    openGL.setRenderer (this);
    openGL.setComponentPaintingEnabled (true);
    // Frames are triggered by the timer when there is news: continuous repainting would run
    // as fast as the swap allows, and a display without vsync (Xvfb) allows hundreds per second.
    openGL.setContinuousRepainting (false);
}

RenderManager::~RenderManager()
{
    // The ticker goes first so that no callback runs during teardown. detach then releases the
    // renderers and the context while the entries still exist.
    ticker.reset();
    detach();
    const juce::ScopedLock fl (frameLock);
    const juce::ScopedLock sl (listLock);
    for (auto& e : entries)
        if (e->component != nullptr && e->listening)
            e->component->removeComponentListener (this);
    entries.clear();
}

juce::Rectangle<int> RenderManager::scaledBounds (juce::Rectangle<int> b, float s)
{
    // Rounds outwards so that every partly covered pixel is included: x 10 and width 15 at scale
    // 1.5 give left 15 and right ceil(37.5) = 38, so width 23.
    const int left = (int) std::floor ((float) b.getX() * s), top = (int) std::floor ((float) b.getY() * s);
    const int right = (int) std::ceil ((float) b.getRight() * s), bottom = (int) std::ceil ((float) b.getBottom() * s);
    return { left, top, right - left, bottom - top };
}

bool RenderManager::isInsideTarget (juce::Component* c) const
{
    return target != nullptr && c != nullptr && target->isParentOf (c);
}

bool RenderManager::isShowingOnScreen (const juce::Component& c, const std::function<bool (juce::ComponentPeer&)>& windowShowing)
{
    const juce::Component* top = &c;
    // Any invisible ancestor up to the top level means not showing; the top level's peer is then
    // asked about its window.
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
    {
        if (! p->isVisible())
            return false;
        top = p;
    }
    auto* peer = top->getPeer();
    return peer != nullptr && windowShowing (*peer);
}

void* RenderManager::getWindowCheckConnection()
{
    return showingDisplay();
}

bool RenderManager::isWindowShowing (juce::ComponentPeer& peer)
{
    // A minimised window is not showing, without asking X.
    if (peer.isMinimised())
        return false;
    auto* display = showingDisplay();
    // With no X connection, the window counts as showing, so rendering is not withheld.
    if (display == nullptr)
        return true;
    // Viewable: mapped, and every ancestor mapped too (a host's hidden editor window, an
    // iconified or withdrawn top-level).
    XWindowAttributes attributes {};
    // A failed query, for example for a window that is already gone, counts as not showing.
    if (XGetWindowAttributes (display, (Window) (juce::pointer_sized_uint) peer.getNativeHandle(), &attributes) == 0)
        return false;
    return attributes.map_state == IsViewable;
}

bool RenderManager::isWanted (juce::Component& c, const std::function<bool (juce::ComponentPeer&)>& windowShowing) const
{
    if (! isInsideTarget (&c))
        return false;
    // The manual backend checks visibility only up to the target and never asks the window system.
    // The other backends need every ancestor visible and the window viewable.
    if (backend == Backend::manual)
    {
        for (auto* p = &c; p != nullptr && p != target; p = p->getParentComponent())
            if (! p->isVisible())
                return false;
        return true;
    }
    return isShowingOnScreen (c, windowShowing);
}

RenderManager::Entry* RenderManager::findEntry (juce::Component* c)
{
    const juce::ScopedLock sl (listLock);
    for (auto& e : entries)
        if (e->component == c)
            return e.get();
    return nullptr;
}

int RenderManager::indexOf (juce::Component* c) const
{
    const juce::ScopedLock sl (listLock);
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i]->component == c)
            return (int) i;
    return -1;
}

int RenderManager::getNumShowing() const
{
    const juce::ScopedLock sl (listLock);
    const juce::ScopedLock st (stateLock);
    // current is 1 only for entries that the last render pass set up.
    return (int) std::count_if (entries.begin(), entries.end(), [] (auto& e) { return e->current == 1; });
}

void RenderManager::addLayer (Entry& e)
{
    // Only the software backend uses layers, and each component gets at most one.
    if (backend != Backend::software || e.layered || e.component == nullptr)
        return;
    e.component->setCachedComponentImage (new FrameLayer (*e.component, e.frame, *this));
    e.layered = true;
}

void RenderManager::removeLayer (Entry& e)
{
    if (! e.layered)
        return;
    // Setting null makes the component delete the layer that it owns.
    if (e.component != nullptr)
        e.component->setCachedComponentImage (nullptr);
    e.layered = false;
}

void RenderManager::attachTo (juce::Component& newTarget)
{
    // Attaching to the same target again does nothing; another target is detached first.
    if (target == &newTarget)
        return;
    if (target != nullptr)
        detach();

    target = &newTarget;
    {
        const juce::ScopedLock sl (listLock);
        for (auto& e : entries)
        {
            if (e->component == nullptr)
                continue;
            // Entries registered before any target existed get their listener and their layer
            // here.
            if (! e->listening)
            {
                e->component->addComponentListener (this);
                e->listening = true;
            }
            addLayer (*e);
        }
    }
    // Layout is recorded before the context exists, so the first pass already has bounds and
    // wanted states.
    recordLayout();

    // For OpenGL, JUCE later calls newOpenGLContextCreated on its GL thread. The other backends
    // create their context here, on the calling thread.
    if (backend == Backend::openGL)
        openGL.attachTo (newTarget);
    else
        createContext();
    // The manual backend gets no ticker, so nothing here triggers its frames.
    if (backend != Backend::manual)
    {
        ticker = std::make_unique<kvb::VBlankTimer> (newTarget, [this] { timerCallback(); });
        setTimerRate (framesPerSecond);
    }
}

void RenderManager::detach()
{
    if (target == nullptr)
        return;
    // The ticker stops first so that no tick triggers a frame while detaching.
    ticker.reset();
    windowsShowing.clear();
    {
        const juce::ScopedLock sl (listLock);
        for (auto& e : entries)
        {
            {
                const juce::ScopedLock st (stateLock);
                // Clearing wanted keeps any later pass from setting renderers up again.
                e->wanted = 0;
            }
            if (e->listening && e->component != nullptr)
                e->component->removeComponentListener (this);
            e->listening = false;
            removeLayer (*e);
        }
    }
    if (backend == Backend::openGL)
        openGL.detach(); // JUCE runs openGLContextClosing on the GL thread meanwhile
    else
        destroyContext();
    target = nullptr;
}

void RenderManager::setTimerRate (int hz)
{
    // Rounded up: startTimerHz would round 16.7 ms down to 16, 62 ticks a second.
    const auto intervalMs = (int) std::ceil (1000.0 / hz);
    // Restarts only when the interval changes, since restarting resets the countdown. At 60 Hz the
    // interval is ceil(16.67) = 17 ms. Without a ticker, the rate is ignored.
    if (ticker != nullptr && ticker->getTimerInterval() != intervalMs)
        ticker->startTimer (intervalMs);
}

void RenderManager::registerComponent (juce::Component* c)
{
    auto* renderer = dynamic_cast<IRenderer*> (c);
    // Only components that also implement IRenderer are taken, and each one only once.
    if (renderer == nullptr || indexOf (c) >= 0)
        return;

    auto e = std::make_unique<Entry>();
    e->component = c;
    e->renderer = renderer;
    e->rendererPtr = renderer;
    // Listener and layer are added now only while attached; otherwise attachTo adds them later.
    if (target != nullptr)
    {
        c->addComponentListener (this);
        e->listening = true;
        addLayer (*e);
    }
    {
        const juce::ScopedLock sl (listLock);
        // The entry is appended only after it is fully set up, so a pass never sees it half built.
        entries.push_back (std::move (e));
    }
    recordLayout();
}

void RenderManager::unregisterComponent (juce::Component* c)
{
    auto* e = findEntry (c);
    if (e == nullptr)
        return;
    {
        // The entry becomes unwanted before the release pass, so that pass calls glContextClosing
        // on it while the component still exists, and only then is the entry erased.
        const juce::ScopedLock st (stateLock);
        e->wanted = 0;
    }
    if (e->listening)
        c->removeComponentListener (this);
    e->listening = false;
    removeLayer (*e);

    runReleasePass();
    removeEntry (c);
}

void RenderManager::removeEntry (juce::Component* c)
{
    // After the frame in flight: a pass draws from copies taken under the list lock.
    const juce::ScopedLock fl (frameLock);
    const juce::ScopedLock sl (listLock);
    entries.erase (std::remove_if (entries.begin(), entries.end(), [c] (auto& e) { return e->component == c; }), entries.end());
}

void RenderManager::runReleasePass()
{
    // Without a live context nothing was set up, so there is nothing to release.
    if (! contextAlive.load())
        return;
    if (backend == Backend::openGL)
        openGL.executeOnGLThread ([this] (juce::OpenGLContext&) { renderPass (false, false, 1.0f, {}); }, true);
    else
        renderPass (false, false, 1.0f, {}); // waits for the render thread's pass under the frame lock
}

void RenderManager::repaintAll()
{
    const juce::ScopedLock sl (listLock);
    for (auto& e : entries)
        if (e->component != nullptr)
            e->component->repaint();
}

void RenderManager::updateWanted()
{
    // The window system is asked once per window and at most every windowCheckMs, not once
    // per renderer and frame.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    // The cache is also cleared if the counter appears to have gone backwards.
    if (now - windowCheckTime >= windowCheckMs || now < windowCheckTime)
    {
        windowsShowing.clear();
        windowCheckTime = now;
    }
    const auto windowShowing = [this] (juce::ComponentPeer& peer)
    {
        // Each window is asked at most once until the cache is cleared again.
        auto found = windowsShowing.find (&peer);
        if (found == windowsShowing.end())
            found = windowsShowing.emplace (&peer, isWindowShowing (peer)).first;
        return found->second;
    };
    const juce::ScopedLock sl (listLock);
    for (auto& e : entries)
    {
        if (e->component == nullptr)
            continue;
        // Without a target, nothing is wanted. A change in either direction marks the frame dirty,
        // so the next tick schedules a pass.
        const int w = target != nullptr && isWanted (*e->component, windowShowing) ? 1 : 0;
        const juce::ScopedLock st (stateLock);
        if (w != e->wanted)
            e->frame->dirty = true;
        e->wanted = w;
    }
}

void RenderManager::recordLayout()
{
    if (target == nullptr)
        return;
    updateWanted();
    const juce::ScopedLock sl (listLock);
    const juce::ScopedLock st (stateLock);
    targetBounds = target->getLocalBounds();
    const float global = juce::Desktop::getInstance().getGlobalScaleFactor();
    for (auto& e : entries)
        if (e->component != nullptr && isInsideTarget (e->component))
        {
            const auto local = e->component->getLocalBounds();
            float scale = 1.0f;
            // Scale is measured only for the software backend, where it sizes the images; the
            // other backends keep 1 and take the scale from the drawing context.
            if (backend == Backend::software)
            {
                auto* peer = e->component->getPeer();
                scale = juce::Component::getApproximateScaleFactorForComponent (e->component) * global
                        * (peer != nullptr ? (float) peer->getPlatformScaleFactor() : 1.0f);
                // For example, component scale 1, global 1.25 and platform 2 give 2.5. The result
                // is kept within 0.25..8, and a non-finite product becomes 1.
                scale = juce::jlimit (0.25f, 8.0f, std::isfinite (scale) ? scale : 1.0f);
            }
            if (local != e->localBounds || scale != e->scale)
                e->frame->dirty = true;
            e->localBounds = local;
            e->scale = scale;
            // The position in target coordinates that renderPass uses for scissoring and
            // placement.
            e->boundsInTarget = target->getLocalArea (e->component, e->localBounds);
        }
}

void RenderManager::lookAgainSoon()
{
    // Clears the window cache and the quiet count, so the next tick asks the window system afresh
    // at full frame rate.
    windowsShowing.clear();
    quietTicks = 0;
    setTimerRate (framesPerSecond);
}

void RenderManager::timerCallback()
{
    // Layout and wanted states are refreshed before news is read, so this tick's decisions use
    // current bounds.
    recordLayout();
    bool work = false;
    anyShowing = false;
    {
        const juce::ScopedLock sl (listLock);
        const juce::ScopedLock st (stateLock);
        for (auto& e : entries)
        {
            if (e->component == nullptr)
                continue;
            if (e->wanted == 1)
            {
                anyShowing = true;
                // Every check runs: each one consumes its own news.
                const bool dirty = e->frame->dirty.exchange (false);
                const bool news = e->rendererPtr->hasNewFrame();
                // current 0 means not yet set up, so a pass must run to set the renderer up and
                // then draw it.
                if (dirty || news || e->current == 0)
                {
                    e->pending = true;
                    work = true;
                }
            }
            else if (e->current == 1)
            {
                work = true; // to be released
            }
            // A frame that the render thread finished since the last tick is shown by repainting
            // the component; the flag keeps the layer from marking that repaint dirty.
            if (e->frame->fresh.exchange (false))
            {
                repaintingFrames = true;
                e->component->repaint();
                repaintingFrames = false;
            }
        }
    }
    // OpenGL draws in renderOpenGL after triggerRepaint, and the software backend's thread runs
    // softwarePass. With no live context, nothing is woken.
    if (work && contextAlive.load())
    {
        if (backend == Backend::openGL)
            openGL.triggerRepaint();
        else if (renderThread != nullptr)
            renderThread->wakeUp();
    }
    // With nothing showing only a slow look for a renderer coming into view; with nothing new
    // for a while, a slower look for news.
    quietTicks = work ? 0 : quietTicks + 1;
    // With something showing but no work for quietAfterTicks ticks in a row, the rate drops to
    // quietPollsPerSecond; any work brings it back to framesPerSecond at once.
    setTimerRate (! anyShowing ? idlePollsPerSecond : quietTicks >= quietAfterTicks ? quietPollsPerSecond : framesPerSecond);
}

void RenderManager::componentVisibilityChanged (juce::Component&)
{
    // Visibility and parenting change what is wanted, so layout is recorded at once instead of at
    // the next tick.
    recordLayout();
}

void RenderManager::componentParentHierarchyChanged (juce::Component&)
{
    recordLayout();
}

void RenderManager::componentBeingDeleted (juce::Component& c)
{
    // The component's renderer part is already destroyed here: nothing may call into it. The
    // entry goes once the frame in flight has finished; the component owns and deletes its layer.
    c.removeComponentListener (this);
    // Clearing layered keeps removeLayer from touching the component's cached image.
    if (auto* e = findEntry (&c))
        e->layered = false;
    removeEntry (&c);
}

void RenderManager::createContext()
{
    {
        const juce::ScopedLock fl (frameLock);
        // Created under the frame lock, so a pass never sees a half-built context.
        vg = std::make_unique<vg::Context>();
    }
    contextAlive = true;
    if (onContextCreated)
    {
        RenderContext ctx { *vg, backend == Backend::openGL ? &openGL : nullptr, {} };
        onContextCreated (ctx);
    }
    // A pass that does not draw sets up any renderers already wanted, before the render thread
    // exists.
    renderPass (false, false, 1.0f, {});
    if (backend == Backend::software)
    {
        renderThread = std::make_unique<RenderThread> (*this);
        renderThread->startThread();
    }
}

void RenderManager::destroyContext()
{
    if (renderThread != nullptr)
    {
        // The render thread stops first, so no software pass runs while renderers are being
        // released.
        renderThread->stop();
        renderThread.reset();
    }
    // releaseAll treats every entry as unwanted, so each renderer that was set up gets
    // glContextClosing before the context is dropped.
    renderPass (true, false, 1.0f, {});
    const juce::ScopedLock fl (frameLock);
    vg.reset();
    contextAlive = false;
}

void RenderManager::newOpenGLContextCreated()
{
    createContext();
}

void RenderManager::openGLContextClosing()
{
    destroyContext();
}

void RenderManager::renderOpenGL()
{
    // Returns before any GL call while no context exists.
    if (vg == nullptr)
        return;

    const float s = (float) openGL.getRenderingScale();
    juce::Rectangle<int> logical;
    {
        const juce::ScopedLock st (stateLock);
        logical = targetBounds;
    }
    // Logical bounds times the rendering scale: 300×100 at scale 2 gives a 600×200 viewport.
    const int w = juce::roundToInt ((float) logical.getWidth() * s), h = juce::roundToInt ((float) logical.getHeight() * s);
    if (w <= 0 || h <= 0)
        return;

    using namespace juce::gl;
    glViewport (0, 0, w, h);
    const auto clear = juce::Colour (clearColour);
    glClearColor (clear.getFloatRed(), clear.getFloatGreen(), clear.getFloatBlue(), clear.getFloatAlpha());
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    {
        std::unique_ptr<juce::LowLevelGraphicsContext> glc (juce::createOpenGLGraphicsContext (openGL, w, h));
        juce::Graphics g (*glc);
        vg->beginFrame (g, s);
        // The whole viewport counts as visible, so each renderer's visible area is its part inside
        // the target.
        renderPass (false, true, s, { 0, 0, w, h });
        vg->endFrame();
    }
    if (onFrameEnd)
        onFrameEnd (openGL);
    ++frameCount;
}

void RenderManager::renderFrame (juce::Image& image, float scale)
{
    juce::Graphics g (image);
    // The clear colour is filled even when no context exists, so the caller still gets a defined
    // image.
    g.fillAll (juce::Colour (clearColour));
    if (vg == nullptr)
        return;
    vg->beginFrame (g, scale);
    renderPass (false, true, scale, image.getBounds());
    vg->endFrame();
    ++frameCount;
}

void RenderManager::softwarePass()
{
    // Holds the frame lock for the whole pass, so removeEntry and release passes wait until it
    // ends.
    const juce::ScopedLock fl (frameLock);
    if (vg == nullptr)
        return;
    // A pass that does not draw first sets up and releases renderers.
    renderPass (false, false, 1.0f, {}); // renderers coming into view or leaving it

    drawList.clear();
    {
        const juce::ScopedLock sl (listLock);
        const juce::ScopedLock st (stateLock);
        for (auto& e : entries)
            if (e->component != nullptr && e->current == 1 && e->pending.exchange (false))
                drawList.push_back ({ e.get(), e->rendererPtr, e->boundsInTarget, e->localBounds, e->scale });
    }
    for (auto& item : drawList)
        drawIntoImage (item);
}

void RenderManager::drawIntoImage (const DrawItem& item)
{
    auto& e = *item.entry;
    // Local bounds in device pixels: 100×20 at scale 1.5 gives 150×30.
    const auto physical = scaledBounds (item.localBounds.withZeroOrigin(), item.scale);
    if (physical.isEmpty())
        return;
    // Opaque renderers get an RGB image and skip the clear.
    const auto format = item.renderer->fillsOpaque() ? juce::Image::RGB : juce::Image::ARGB;
    // The back image is reallocated only when its size or format changes; a new image starts
    // cleared.
    if (e.back.getWidth() != physical.getWidth() || e.back.getHeight() != physical.getHeight() || e.back.getFormat() != format)
        e.back = juce::Image (format, physical.getWidth(), physical.getHeight(), true, juce::SoftwareImageType());
    else if (format == juce::Image::ARGB)
        e.back.clear (e.back.getBounds()); // an opaque renderer covers every pixel itself
    {
        juce::Graphics g (e.back);
        vg->beginFrame (g, item.scale);
        vg->save();
        vg->transform (juce::AffineTransform::scale (item.scale));
        RenderContext ctx { *vg, nullptr, item.localBounds };
        item.renderer->render (ctx, item.localBounds.withZeroOrigin());
        vg->restore();
        vg->endFrame();
    }
    {
        const juce::ScopedLock sl (e.frame->lock);
        // The swap turns the old front image into the next back buffer, so painting holds the
        // frame's lock only for the swap.
        std::swap (e.frame->image, e.back);
        e.frame->scale = item.scale;
    }
    // fresh lets the next tick repaint the component to show this frame.
    e.frame->fresh = true;
    ++frameCount;
}

// Compares each entry's current state with its wanted state (or 0 when releaseAll is set). Leaving
// renderers are released under the locks; arriving ones are set up after the locks are dropped;
// staying ones are drawn only when draw is true.
void RenderManager::renderPass (bool releaseAll, bool draw, float s, juce::Rectangle<int> visiblePhysical)
{
    const juce::ScopedLock fl (frameLock);
    if (vg == nullptr)
        return;

    drawList.clear();
    initList.clear();
    {
        const juce::ScopedLock sl (listLock);
        const juce::ScopedLock st (stateLock);
        for (auto& e : entries)
        {
            if (e->component == nullptr)
                continue;
            const int w = releaseAll ? 0 : e->wanted;
            const DrawItem item { e.get(), e->rendererPtr, e->boundsInTarget, e->localBounds, e->scale };
            if (e->current == 1 && w == 1)
                drawList.push_back (item);
            else if (e->current == 1 && w == 0)
            {
                RenderContext ctx { *vg, backend == Backend::openGL ? &openGL : nullptr, e->localBounds };
                e->rendererPtr->glContextClosing (ctx);
                // Nothing stale shows when it comes back.
                const juce::ScopedLock fs (e->frame->lock);
                // Both images are dropped, so a renderer that comes back starts blank.
                e->frame->image = {};
                e->back = {};
            }
            else if (e->current == 0 && w == 1)
                initList.push_back (item);
            e->current = w;
        }
    }

    // Arriving renderers draw only from the next pass, since only entries already set up were
    // collected for drawing.
    for (auto& item : initList)
    {
        RenderContext ctx { *vg, backend == Backend::openGL ? &openGL : nullptr, item.localBounds };
        item.renderer->glContextCreated (ctx);
    }

    if (! draw)
        return;
    for (auto& item : drawList)
    {
        // Drawing here consumes the pending mark that the timer set.
        item.entry->pending = false;
        const auto r = scaledBounds (item.boundsInTarget, s);
        // The visible area in logical units: a 600×200 physical area at scale 2 is 300×100. The
        // intersection moves into component-local coordinates, or becomes empty when the component
        // lies outside it.
        const auto window = (visiblePhysical.toFloat() / s).getSmallestIntegerContainer();
        const auto visible = item.boundsInTarget.getIntersection (window);
        const auto visibleLocal = visible.isEmpty() ? juce::Rectangle<int>() : visible - item.boundsInTarget.getPosition();
        RenderContext ctx { *vg, backend == Backend::openGL ? &openGL : nullptr, item.localBounds };
        vg->save();
        vg->scissor (r);
        vg->transform (juce::AffineTransform::translation ((float) r.getX(), (float) r.getY()));
        // The component fills its scissor: the device pixels per local unit include any
        // transform between it and the target (an editor's own scale inside the standalone
        // window), not only the display's.
        const auto& local = item.localBounds;
        // For example, a local width of 100 filling a 250-pixel scissor gives an x scale of 2.5; a
        // zero width or height falls back to s.
        vg->transform (juce::AffineTransform::scale (local.getWidth() > 0 ? (float) r.getWidth() / (float) local.getWidth() : s,
                                                     local.getHeight() > 0 ? (float) r.getHeight() / (float) local.getHeight() : s));
        item.renderer->render (ctx, visibleLocal);
        vg->restore();
    }
}

} // namespace cmn
