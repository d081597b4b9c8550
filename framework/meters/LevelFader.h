#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/meters/IRenderer.h"
#include "plugin_base/ui/VBlankTimer.h"

#include <limits>
#include "framework/audio/LevelMeasurer.h"

#include <atomic>
#include <memory>

namespace cmn
{
class RenderManager;

/** A horizontal gain fader over up to two level bars that follow a LevelMeasurer: the bars
    take the per-channel peaks every 40 ms on the message thread and are drawn by the render
    manager; the slider's thumb and the bars share one dB law so that they line up. */
class LevelFader : public juce::Component,
                   public IRenderer,
                   public LevelMeasurer::Client
{
public:
    static constexpr int maxBars = 2;
    static constexpr int updateIntervalMs = 40;
    static constexpr float release = 0.97f;   // per tick
    static constexpr float levelFloor = 0.01f;
    static constexpr float clipPosition = 0.98f;

    /** position = e^((dB - 6) 0.05) above -100 dB, else 0; +6 dB is 1, 0 dB about 0.741. */
    static float positionOfDb (float db) noexcept;
    /** dB = 20 ln(position) + 6, -100 for no position. */
    static float dbOfPosition (float position) noexcept;

    /** A bar's level and clip mark after one tick that saw a peak of `db`: the level rises at once
        and otherwise falls by 3 % per tick down to nothing; the mark lights above 0.98 and fades
        by 3 % per tick. */
    struct BarState
    {
        float level, clip;
    };
    static BarState nextBarState (float db, BarState current) noexcept;
    /** Takes the level a client's slot holds and leaves "no level" there. */
    static float takeSlotDb (LevelMeasurer::Client& client, int slot) noexcept;

    /** The gain slider: only its thumb is drawn. */
    class VolumeSlider : public juce::Slider
    {
    public:
        VolumeSlider();
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        juce::String getTextFromValue (double value) override;
        double snapValue (double value, DragMode) override;
        juce::Rectangle<float> getThumbBounds() const;

        /** Put before the value text ("Inp: ", "Out: "). */
        juce::String textPrefix;
    };

    /** One channel's bar: the gradient image up to the level, a red clip mark at the end. */
    class LevelBar : public juce::Component,
                     public IRenderer
    {
    public:
        explicit LevelBar (LevelFader& owner);
        ~LevelBar() override;

        void paint (juce::Graphics&) override;
        void glContextCreated (RenderContext&) override;
        void render (RenderContext&, juce::Rectangle<int>) override;
        void glContextClosing (RenderContext&) override;
        /** The level or clip mark moved since the last frame, or the background changed. */
        bool hasNewFrame() override;

        std::atomic<float> level { 0.0f }, clip { 0.0f };

    private:
        LevelFader& fader;
        // What the last frame drew; NaN before the first.
        std::atomic<float> drawnLevel { std::numeric_limits<float>::quiet_NaN() };
        std::atomic<bool> drawnClip { false };
        std::atomic<juce::uint32> drawnBackground { 0 };
        juce::Image source, resized;
        int imageId = -1;
        std::atomic<bool> glReady { false };
    };

    explicit LevelFader (RenderManager* manager);
    ~LevelFader() override;

    /** Shows `measurer` (null shows nothing), switching it to peak mode when needed. */
    void setLevelMeasurer (LevelMeasurer* measurer);
    /** Takes the levels deposited since the last tick. Message thread. */
    void updateLevels();

    void resized() override;
    /** Where the slider and bars lie; the whole fader unless a subclass keeps room for a label. */
    virtual juce::Rectangle<int> getMeterArea() const { return getLocalBounds(); }

    VolumeSlider& getSlider() noexcept { return slider; }
    int getNumBars() const noexcept { return bars.size(); }
    LevelBar* getBar (int i) const noexcept { return bars[i]; }
    bool isUpdating() const noexcept { return timer.isTimerRunning(); }
    bool hasMeasurer() const noexcept { return measurer != nullptr; }

    /** Black unless the owner sets another. */
    std::atomic<juce::uint32> barBackground { 0xff000000 };

protected:
    // Rides the window's v-blank: the meters' ticks add no wake-ups of their own.
    kvb::VBlankTimer timer { *this, [this] { updateLevels(); } };

private:
    RenderManager* renderManager;
    LevelMeasurer::Ptr measurer;
    VolumeSlider slider;
    juce::OwnedArray<LevelBar> bars;
};

/** A level fader with a label at its left end, on the toolbar's colours. */
class HorzLevelFader : public LevelFader
{
public:
    HorzLevelFader (RenderManager* manager, const juce::String& labelText, juce::Colour labelColour);

    void paint (juce::Graphics&) override;
    juce::Rectangle<int> getMeterArea() const override;
    int getLabelWidth() const noexcept { return labelWidth; }

private:
    juce::String label;
    juce::Colour labelColour;
    int labelWidth = 0;
};

} // namespace cmn
