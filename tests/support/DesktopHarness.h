#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <dlfcn.h>

/** X errors this process's handler has seen, per X connection (a Display*). */
struct XErrorCounts
{
    static constexpr int maxConnections = 8;
    std::atomic<void*> connections[maxConnections] {};
    std::atomic<int> counts[maxConnections] {};
    std::atomic<int> total { 0 };

    void add (void* connection)
    {
        ++total;
        for (int i = 0; i < maxConnections; ++i)
        {
            void* expected = nullptr;
            if (connections[i].load() == connection || connections[i].compare_exchange_strong (expected, connection))
            {
                ++counts[i];
                return;
            }
        }
    }

    int from (void* connection) const
    {
        for (int i = 0; i < maxConnections; ++i)
            if (connections[i].load() == connection)
                return counts[i].load();
        return 0;
    }
};

inline XErrorCounts& xErrorCounts()
{
    static XErrorCounts counts;
    return counts;
}

/** Xlib's default error handler ends the process on any X error, and JUCE installs its own
    (which only logs) only in standalone apps; a test that opens windows installs this one. */
inline void installLoggingXErrorHandler()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);
    static const bool installed = []
    {
        if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY))
            if (auto* set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            {
                set ([] (void*, void* event) {
                    // XErrorEvent's layout: int type; Display*; XID resourceid; unsigned long serial;
                    // unsigned char error_code, request_code, minor_code.
                    struct ErrorEvent
                    {
                        int type;
                        void* display;
                        unsigned long resource, serial;
                        unsigned char error, request, minor;
                    };
                    const auto& e = *static_cast<const ErrorEvent*> (event);
                    xErrorCounts().add (e.display);
                    // One line for the first few of a kind, then every hundredth: a flood of one
                    // harmless error must not push a test's own failure out of a truncated log.
                    static std::atomic<int> seen[256][256] {};
                    const auto n = ++seen[e.error][e.request];
                    if (n <= 3 || n % 100 == 0)
                        juce::Logger::outputDebugString ("X error " + juce::String (e.error) + " on request "
                                                         + juce::String (e.request) + " ignored (" + juce::String (n) + " so far)");
                    return 0;
                });
                return true;
            }
        return false;
    }();
    juce::ignoreUnused (installed);
}

/** True when windows can be opened (a display is set). */
inline bool canOpenWindows()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

/** Puts a component on the desktop as its own window, and sends it synthesised mouse events
    through its peer, as the windowing system would. */
struct DesktopHarness
{
    explicit DesktopHarness (juce::Component& c) : component (c)
    {
        installLoggingXErrorHandler();
        component.addToDesktop (0);
        component.setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    ~DesktopHarness()
    {
        leave();
        component.removeFromDesktop();
    }

    /** Moves the mouse over `target` at its local point and returns whether JUCE now sees it
        there. JUCE asks the windowing system where the pointer is, so the pointer itself moves
        too; another test process on the same display may move it back, hence the retries. */
    bool hover (juce::Component& target, juce::Point<int> localPoint)
    {
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            juce::Desktop::setMousePosition (target.localPointToGlobal (localPoint));
            send (component.getLocalPoint (&target, localPoint).toFloat());
            if (target.isMouseOver (false))
                return true;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
        return false;
    }

    void leave()
    {
        juce::Desktop::setMousePosition (component.localPointToGlobal (juce::Point<int> (-100, -100)));
        send ({ -100.0f, -100.0f });
    }

    void send (juce::Point<float> position)
    {
        if (auto* peer = component.getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, {},
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    }

    juce::Component& component;
};
