#include "framework/meters/RenderManager.h"

namespace cmn
{
RenderManager::RenderManager (ContextCreatedCallback callback, bool withOpenGL)
    : onContextCreated (std::move (callback)), useOpenGL (withOpenGL)
{
    juce::OpenGLPixelFormat format (8, 8, 16, 8);
    format.multisamplingLevel = 0;
    openGL.setPixelFormat (format);
    openGL.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
    openGL.setRenderer (this);
    openGL.setComponentPaintingEnabled (true);
    // Frames are triggered by the 60 Hz timer: continuous repainting would run as fast as the
    // swap allows, and a display without vsync (Xvfb) allows hundreds per second.
    openGL.setContinuousRepainting (false);
}

RenderManager::~RenderManager()
{
    stopTimer();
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
    const int left = (int) std::floor ((float) b.getX() * s), top = (int) std::floor ((float) b.getY() * s);
    const int right = (int) std::ceil ((float) b.getRight() * s), bottom = (int) std::ceil ((float) b.getBottom() * s);
    return { left, top, right - left, bottom - top };
}

bool RenderManager::isInsideTarget (juce::Component* c) const
{
    return target != nullptr && c != nullptr && target->isParentOf (c);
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

void RenderManager::attachTo (juce::Component& newTarget)
{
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
            {
                const juce::ScopedLock st (stateLock);
                e->wanted = isInsideTarget (e->component) && e->component->isVisible() ? 1 : 0;
            }
            if (! e->listening)
            {
                e->component->addComponentListener (this);
                e->listening = true;
            }
        }
    }
    recordLayout();

    if (useOpenGL)
        openGL.attachTo (newTarget);
    else
        createContext();
    startTimerHz (framesPerSecond);
}

void RenderManager::detach()
{
    if (target == nullptr)
        return;
    stopTimer();
    {
        const juce::ScopedLock sl (listLock);
        for (auto& e : entries)
        {
            {
                const juce::ScopedLock st (stateLock);
                e->wanted = 0;
            }
            if (e->listening && e->component != nullptr)
                e->component->removeComponentListener (this);
            e->listening = false;
        }
    }
    if (useOpenGL)
        openGL.detach(); // JUCE runs openGLContextClosing on the GL thread meanwhile
    else
        destroyContext();
    target = nullptr;
}

void RenderManager::registerComponent (juce::Component* c)
{
    auto* renderer = dynamic_cast<IRenderer*> (c);
    if (renderer == nullptr || indexOf (c) >= 0)
        return;

    auto e = std::make_unique<Entry>();
    e->component = c;
    e->renderer = renderer;
    e->rendererPtr = renderer;
    e->wanted = target == nullptr || (isInsideTarget (c) && c->isVisible()) ? 1 : 0;
    if (target != nullptr)
    {
        c->addComponentListener (this);
        e->listening = true;
    }
    {
        const juce::ScopedLock sl (listLock);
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
        const juce::ScopedLock st (stateLock);
        e->wanted = 0;
    }
    if (e->listening)
        c->removeComponentListener (this);
    e->listening = false;

    runReleasePass();
    juce::Thread::sleep (20);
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
    if (! contextAlive.load())
        return;
    if (useOpenGL)
        openGL.executeOnGLThread ([this] (juce::OpenGLContext&) { renderPass (false, false, 1.0f, {}); }, true);
    else
        renderPass (false, false, 1.0f, {});
}

void RenderManager::repaintAll()
{
    const juce::ScopedLock sl (listLock);
    for (auto& e : entries)
        if (e->component != nullptr)
            e->component->repaint();
}

void RenderManager::recordLayout()
{
    if (target == nullptr)
        return;
    const juce::ScopedLock sl (listLock);
    const juce::ScopedLock st (stateLock);
    targetBounds = target->getLocalBounds();
    for (auto& e : entries)
        if (e->component != nullptr && isInsideTarget (e->component))
        {
            e->localBounds = e->component->getLocalBounds();
            e->boundsInTarget = target->getLocalArea (e->component, e->localBounds);
        }
}

void RenderManager::timerCallback()
{
    recordLayout();
    if (useOpenGL && contextAlive.load())
        openGL.triggerRepaint();
}

void RenderManager::updateWanted (juce::Component& c)
{
    {
        const juce::ScopedLock sl (listLock);
        const juce::ScopedLock st (stateLock);
        for (auto& e : entries)
            if (e->component == &c)
                e->wanted = isInsideTarget (&c) && c.isVisible() ? 1 : 0;
    }
    recordLayout();
}

void RenderManager::componentVisibilityChanged (juce::Component& c)
{
    updateWanted (c);
}

void RenderManager::componentParentHierarchyChanged (juce::Component& c)
{
    updateWanted (c);
}

void RenderManager::componentBeingDeleted (juce::Component& c)
{
    // The component's renderer part is already destroyed here: nothing may call into it. The
    // entry goes once the frame in flight has finished.
    c.removeComponentListener (this);
    removeEntry (&c);
}

void RenderManager::createContext()
{
    {
        const juce::ScopedLock fl (frameLock);
        vg = std::make_unique<vg::Context>();
    }
    contextAlive = true;
    if (onContextCreated)
    {
        RenderContext ctx { *vg, useOpenGL ? &openGL : nullptr, {} };
        onContextCreated (ctx);
    }
    renderPass (false, false, 1.0f, {});
}

void RenderManager::destroyContext()
{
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
    if (vg == nullptr)
        return;

    // At most 60 frames a second, also when component repaints trigger extra frames.
    const double minIntervalMs = 1000.0 / framesPerSecond;
    const double since = juce::Time::getMillisecondCounterHiRes() - lastFrameMs;
    if (since < minIntervalMs)
        juce::Thread::sleep ((int) std::ceil (minIntervalMs - since));
    lastFrameMs = juce::Time::getMillisecondCounterHiRes();

    const float s = (float) openGL.getRenderingScale();
    juce::Rectangle<int> logical;
    {
        const juce::ScopedLock st (stateLock);
        logical = targetBounds;
    }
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
    g.fillAll (juce::Colour (clearColour));
    if (vg == nullptr)
        return;
    vg->beginFrame (g, scale);
    renderPass (false, true, scale, image.getBounds());
    vg->endFrame();
    ++frameCount;
}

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
            const DrawItem item { e->rendererPtr, e->boundsInTarget, e->localBounds };
            if (e->current == 1 && w == 1)
                drawList.push_back (item);
            else if (e->current == 1 && w == 0)
            {
                RenderContext ctx { *vg, useOpenGL ? &openGL : nullptr, e->localBounds };
                e->rendererPtr->glContextClosing (ctx);
            }
            else if (e->current == 0 && w == 1)
                initList.push_back (item);
            e->current = w;
        }
    }

    for (auto& item : initList)
    {
        RenderContext ctx { *vg, useOpenGL ? &openGL : nullptr, item.localBounds };
        item.renderer->glContextCreated (ctx);
    }

    if (! draw)
        return;
    for (auto& item : drawList)
    {
        const auto r = scaledBounds (item.boundsInTarget, s);
        const auto window = (visiblePhysical.toFloat() / s).getSmallestIntegerContainer();
        const auto visible = item.boundsInTarget.getIntersection (window);
        const auto visibleLocal = visible.isEmpty() ? juce::Rectangle<int>() : visible - item.boundsInTarget.getPosition();
        RenderContext ctx { *vg, useOpenGL ? &openGL : nullptr, item.localBounds };
        vg->save();
        vg->scissor (r);
        vg->transform (juce::AffineTransform::translation ((float) r.getX(), (float) r.getY()));
        // The component fills its scissor: the device pixels per local unit include any
        // transform between it and the target (an editor's own scale inside the standalone
        // window), not only the display's.
        const auto& local = item.localBounds;
        vg->transform (juce::AffineTransform::scale (local.getWidth() > 0 ? (float) r.getWidth() / (float) local.getWidth() : s,
                                                     local.getHeight() > 0 ? (float) r.getHeight() / (float) local.getHeight() : s));
        item.renderer->render (ctx, visibleLocal);
        vg->restore();
    }
}

} // namespace cmn
