// The built VST3 module's view embedded in a host frame of the test's own, as a Linux host embeds
// it: the frame serves the view's run loop, records every size the view asks for and follows it
// (its window takes the size, then the view is told, as the interface's workflow says). A user
// switches views and scales with the X server's test extension. After each change the view must
// have asked for exactly its new size, which getSize reports and its window has; opening the
// About box asks for nothing. And the view never offers the host to resize it: a host that may
// resize a view keeps its window at least as large as it first was (Ardour) and forces that size
// on a smaller view.

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Last: X's macros (None, Status, ...) clash with the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace Steinberg;

namespace
{
using Clock = std::chrono::steady_clock;

bool sameIid (const TUID a, const TUID b)
{
    return std::memcmp (a, b, sizeof (TUID)) == 0;
}

/** The host's run loop, served by pump(): the view's file descriptors and timers. */
struct RunLoop : Linux::IRunLoop
{
    struct Handler
    {
        Linux::IEventHandler* handler;
        Linux::FileDescriptor fd;
    };
    struct Timer
    {
        Linux::ITimerHandler* handler;
        Linux::TimerInterval ms;
        Clock::time_point due;
    };
    std::vector<Handler> handlers;
    std::vector<Timer> timers;

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* h, Linux::FileDescriptor fd) override
    {
        handlers.push_back ({ h, fd });
        return kResultTrue;
    }
    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* h) override
    {
        handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [h] (auto& e) { return e.handler == h; }), handlers.end());
        return kResultTrue;
    }
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* h, Linux::TimerInterval ms) override
    {
        timers.push_back ({ h, ms, Clock::now() + std::chrono::milliseconds (ms) });
        return kResultTrue;
    }
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* h) override
    {
        timers.erase (std::remove_if (timers.begin(), timers.end(), [h] (auto& e) { return e.handler == h; }), timers.end());
        return kResultTrue;
    }
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    void pump (int ms)
    {
        const auto end = Clock::now() + std::chrono::milliseconds (ms);
        while (Clock::now() < end)
        {
            std::vector<pollfd> fds;
            for (auto& h : handlers)
                fds.push_back ({ h.fd, POLLIN, 0 });
            poll (fds.data(), fds.size(), 5);
            // Copied: a callback may (un)register.
            const auto current = handlers;
            for (const auto& p : fds)
                if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                    for (const auto& h : current)
                        if (h.fd == p.fd)
                            h.handler->onFDIsSet (p.fd);
            const auto now = Clock::now();
            const auto dueTimers = timers;
            for (const auto& t : dueTimers)
                if (t.due <= now)
                {
                    for (auto& mine : timers)
                        if (mine.handler == t.handler)
                            mine.due = now + std::chrono::milliseconds (mine.ms);
                    t.handler->onTimer();
                }
        }
    }
};

/** The host's window around the view: takes every size the view asks for, then tells the view. */
struct Frame : IPlugFrame
{
    Display* display = nullptr;
    Window window = 0;
    RunLoop runLoop;
    std::vector<ViewRect> requests;

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        if (view == nullptr || newSize == nullptr)
            return kInvalidArgument;
        requests.push_back (*newSize);
        XResizeWindow (display, window, (unsigned) std::max (1, newSize->getWidth()), (unsigned) std::max (1, newSize->getHeight()));
        XSync (display, False);
        view->onSize (newSize);
        return kResultTrue;
    }
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (sameIid (iid, Linux::IRunLoop::iid))
        {
            *obj = static_cast<Linux::IRunLoop*> (&runLoop);
            return kResultOk;
        }
        if (sameIid (iid, IPlugFrame::iid) || sameIid (iid, FUnknown::iid))
        {
            *obj = static_cast<IPlugFrame*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

struct HostApplication : Vst::IHostApplication
{
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char16_t text[] = u"Frame test host";
        std::memcpy (name, text, sizeof (text));
        return kResultOk;
    }
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (sameIid (iid, Vst::IHostApplication::iid) || sameIid (iid, FUnknown::iid))
        {
            *obj = static_cast<Vst::IHostApplication*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

template <typename Interface>
Interface* queryFrom (FUnknown* object)
{
    void* result = nullptr;
    return object != nullptr && object->queryInterface (Interface::iid, &result) == kResultOk ? static_cast<Interface*> (result) : nullptr;
}

/** The module loaded as a host loads it, its component and controller connected, the view
    attached to a window of the test's own X connection; skipped without a display. */
struct Vst3ViewSize : ::testing::Test
{
    void* module = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    IPlugView* view = nullptr;
    HostApplication host;
    Frame frame;
    bool attached = false;

    void SetUp() override
    {
        frame.display = XOpenDisplay (nullptr);
        if (frame.display == nullptr)
            GTEST_SKIP() << "no display";
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

        module = dlopen (KG_VST3_MODULE_FILE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (module, nullptr) << dlerror();
        auto entry = reinterpret_cast<bool (*) (void*)> (dlsym (module, "ModuleEntry"));
        auto getFactory = reinterpret_cast<IPluginFactory* (*)()> (dlsym (module, "GetPluginFactory"));
        ASSERT_TRUE (entry != nullptr && getFactory != nullptr);
        ASSERT_TRUE (entry (module));
        factory = getFactory();
        ASSERT_NE (factory, nullptr);

        for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
        {
            PClassInfo info {};
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
        }
        ASSERT_NE (component, nullptr);
        ASSERT_EQ (component->initialize (&host), kResultOk);
        TUID controllerId {};
        ASSERT_EQ (component->getControllerClassId (controllerId), kResultOk);
        factory->createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&controller));
        ASSERT_NE (controller, nullptr);
        ASSERT_EQ (controller->initialize (&host), kResultOk);
        componentPoint = queryFrom<Vst::IConnectionPoint> (component);
        controllerPoint = queryFrom<Vst::IConnectionPoint> (controller);
        ASSERT_TRUE (componentPoint != nullptr && controllerPoint != nullptr);
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);

        view = controller->createView (Vst::ViewType::kEditor);
        ASSERT_NE (view, nullptr);
        ASSERT_EQ (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
        ViewRect size {};
        ASSERT_EQ (view->getSize (&size), kResultOk);

        frame.window = XCreateSimpleWindow (frame.display, DefaultRootWindow (frame.display), 0, 0,
                                            (unsigned) size.getWidth(), (unsigned) size.getHeight(), 0, 0, 0);
        XMapWindow (frame.display, frame.window);
        XSync (frame.display, False);
        ASSERT_EQ (view->setFrame (&frame), kResultOk);
        ASSERT_EQ (view->attached (reinterpret_cast<void*> (frame.window), kPlatformTypeX11EmbedWindowID), kResultOk);
        attached = true;
        pump (1500);
    }

    void TearDown() override
    {
        if (view != nullptr)
        {
            if (attached)
                view->removed();
            view->setFrame (nullptr);
            view->release();
        }
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            controllerPoint->disconnect (componentPoint);
            componentPoint->disconnect (controllerPoint);
        }
        for (auto* p : { componentPoint, controllerPoint })
            if (p != nullptr)
                p->release();
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (factory != nullptr)
            factory->release();
        if (module != nullptr)
        {
            if (auto exit = reinterpret_cast<bool (*)()> (dlsym (module, "ModuleExit")))
                exit();
            dlclose (module);
        }
        if (frame.display != nullptr)
        {
            if (frame.window != 0)
                XDestroyWindow (frame.display, frame.window);
            XCloseDisplay (frame.display);
        }
    }

    void pump (int ms) { frame.runLoop.pump (ms); }

    juce::Point<int> viewSize()
    {
        ViewRect r {};
        view->getSize (&r);
        return { r.getWidth(), r.getHeight() };
    }

    /** The size of the plug-in's own window inside the frame's. */
    juce::Point<int> viewWindowSize()
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        juce::Point<int> size;
        if (XQueryTree (frame.display, frame.window, &root, &parent, &children, &count) != 0 && count > 0)
        {
            int x = 0, y = 0;
            unsigned w = 0, h = 0, border = 0, depth = 0;
            if (XGetGeometry (frame.display, children[count - 1], &root, &x, &y, &w, &h, &border, &depth) != 0)
                size = { (int) w, (int) h };
        }
        if (children != nullptr)
            XFree (children);
        return size;
    }

    /** A click at a point of the view given in its unscaled layout, as a user's pointer makes
        it: a move, a second move (a menu highlights an item only once the pointer moves over
        it), press and release. */
    void clickAt (juce::Point<float> layoutPoint, float scale)
    {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates (frame.display, frame.window, DefaultRootWindow (frame.display), 0, 0, &x, &y, &child);
        const auto screen = DefaultScreen (frame.display);
        const int px = x + juce::roundToInt (layoutPoint.x * scale), py = y + juce::roundToInt (layoutPoint.y * scale);
        for (int dx : { 0, 1 })
        {
            XTestFakeMotionEvent (frame.display, screen, px + dx, py, CurrentTime);
            XFlush (frame.display);
            pump (120);
        }
        XTestFakeButtonEvent (frame.display, 1, True, CurrentTime);
        XFlush (frame.display);
        pump (80);
        XTestFakeButtonEvent (frame.display, 1, False, CurrentTime);
        XFlush (frame.display);
    }

    /** Pumps until the view's size is `wanted` (and a while longer, for late requests). */
    void settleAt (juce::Point<int> wanted)
    {
        const auto end = Clock::now() + std::chrono::seconds (10);
        while (viewSize() != wanted && Clock::now() < end)
            pump (50);
        pump (300);
    }
};

juce::Point<int> requested (const ViewRect& r)
{
    return { r.getWidth(), r.getHeight() };
}

// Places in the editor's unscaled layout: the toolbar's view switch in the full view (1144 wide)
// and in the compact view (1330 wide), the compact view's scale button, the main menu button and
// its "About..." row, and a place on the About box's overlay beside the box.
const juce::Point<float> compactViewButton { 932.0f, 16.0f }, normalViewButton { 1026.0f, 16.0f },
    scaleButton { 1072.0f, 16.0f }, mainMenuButton { 33.0f, 16.0f }, aboutRow { 46.0f, 121.0f }, besideAboutBox { 60.0f, 250.0f };
const juce::Point<int> fullSize { 1144, 456 }, compactSize { 1330, 334 };

/** The scale menu's row for the n-th offered scale (75, 100, 125, 150 %). */
juce::Point<float> scaleRow (int n)
{
    return scaleButton + juce::Point<float> (13.0f, 39.0f + 22.0f * (float) n);
}

juce::Point<int> scaled (juce::Point<int> size, float scale)
{
    return { (int) std::ceil ((float) size.x * scale), (int) std::ceil ((float) size.y * scale) };
}
} // namespace

TEST_F (Vst3ViewSize, TheHostIsToldEachNewSizeAndNoneForTheAboutBox)
{
    EXPECT_EQ (view->canResize(), kResultFalse) << "the host must follow the view's own size";
    ViewRect proposal { 0, 0, 1500, 900 };
    ASSERT_EQ (view->checkSizeConstraint (&proposal), kResultTrue);
    EXPECT_EQ (requested (proposal), fullSize) << "a size the host proposes is answered with the view's own";
    ASSERT_EQ (viewSize(), fullSize);

    struct Click
    {
        juce::Point<float> at;
        int thenWaitMs;
    };
    // A scale change asks the host once. A view change at a scale other than 100 % asks twice:
    // the editor's size and its scale change one after the other, each telling the host.
    enum class Asks
    {
        never,
        once,
        lastForTheNewSize
    };
    struct Step
    {
        const char* what;
        std::vector<Click> clicks;
        float scaleBefore;
        juce::Point<int> size;
        Asks asks;
    };
    // A menu or the sliding main menu takes a moment to open; the About box takes a click
    // beside it only 2 s after it opened.
    const Click compact { compactViewButton, 0 }, normal { normalViewButton, 0 }, scales { scaleButton, 400 },
        to75 { scaleRow (0), 0 }, to100 { scaleRow (1), 0 }, to125 { scaleRow (2), 0 }, menu { mainMenuButton, 700 },
        about { aboutRow, 0 }, closeAbout { besideAboutBox, 0 };
    const auto at75 = scaled (compactSize, 0.75f);
    const Step steps[] = {
        { "compact view", { compact }, 1.0f, compactSize, Asks::once },
        { "75 %", { scales, to75 }, 1.0f, at75, Asks::once },
        { "125 %", { scales, to125 }, 0.75f, scaled (compactSize, 1.25f), Asks::once },
        { "100 %", { scales, to100 }, 1.25f, compactSize, Asks::once },
        { "75 % again", { scales, to75 }, 1.0f, at75, Asks::once },
        { "full view from 75 %", { normal }, 0.75f, fullSize, Asks::lastForTheNewSize },
        { "compact view again, at 75 %", { compact }, 1.0f, at75, Asks::lastForTheNewSize },
        { "About box at 75 %", { menu, about }, 0.75f, at75, Asks::never },
        { "About box closed", { closeAbout }, 0.75f, at75, Asks::never },
        { "100 % again", { scales, to100 }, 0.75f, compactSize, Asks::once },
        { "full view again", { normal }, 1.0f, fullSize, Asks::once },
        { "About box in the full view", { menu, about }, 1.0f, fullSize, Asks::never },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        frame.requests.clear();
        if (step.clicks.front().at == besideAboutBox)
            pump (2000);
        for (const auto& click : step.clicks)
        {
            clickAt (click.at, step.scaleBefore);
            pump (click.thenWaitMs);
        }
        if (step.asks != Asks::never)
            settleAt (step.size);
        else
            pump (1200);
        EXPECT_EQ (viewSize(), step.size);
        if (step.asks == Asks::never)
        {
            EXPECT_TRUE (frame.requests.empty()) << "asked for " << requested (frame.requests.back()).toString();
        }
        else
        {
            ASSERT_FALSE (frame.requests.empty()) << "the host was not asked for the new size";
            EXPECT_EQ (requested (frame.requests.back()), step.size);
            if (step.asks == Asks::once)
                EXPECT_EQ (frame.requests.size(), 1u) << "first asked for " << requested (frame.requests.front()).toString();
        }
        EXPECT_EQ (viewWindowSize(), step.size);
        EXPECT_EQ (view->canResize(), kResultFalse);
    }
}
