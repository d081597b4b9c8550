/*
 * Checks cmn::FloatingWindow, a framed window around a content component shown inside an owner's
 * plug-in editor. Its size follows the content, and it moves into the editor once the owner is
 * placed there. Drags and editor resizes keep it inside, and it paints a frame and a shadow.
 * Windows made with true as the second template argument sit on an overlay that covers the editor.
 * The fixture puts owner at (10, 5) inside holder, and each test adds holder to an 800 by 600
 * Editor at a chosen moment, which sets when the owner reaches an editor.
 */
#include "framework/look/LookFixture.h"
#include "support/SyntheticMouse.h"

#include "framework/dialogs/FloatingWindow.h"
#include "plugin_base/state/DummyProcessor.h"

namespace
{
struct Content : juce::Component
{
    Content (int w, int h)
    {
        setName ("Content");
        setSize (w, h);
    }
};

struct Editor : juce::AudioProcessorEditor
{
    explicit Editor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) { setSize (800, 600); }
    void paint (juce::Graphics&) override {}
};

struct FloatingWindowTest : LookFixture
{
    kvb::DummyProcessor processor;
    Editor editor { processor };
    juce::Component holder, owner;

    void SetUp() override
    {
        LookFixture::SetUp();
        holder.setBounds (0, 0, 300, 40);
        owner.setBounds (10, 5, 200, 30);
        holder.addAndMakeVisible (owner);
    }
};
} // namespace

TEST_F (FloatingWindowTest, SizeFollowsTheContentAndTheTitleShowsItsName)
{
    cmn::FloatingWindow<Content, false> small (&owner, 400, 200);
    cmn::FloatingWindow<Content, true> large (&owner, 600, 400);
    editor.addAndMakeVisible (holder);
    small.show();
    large.show();
    // The window is 36 wider and 58 taller than its content: 22 for the title above, then 12 and
    // 24 below, as the resize check further down spells out. So 400 by 200 becomes 436 by 258.
    EXPECT_EQ (small.getBounds().getWidth(), 436);
    EXPECT_EQ (small.getBounds().getHeight(), 258);
    EXPECT_EQ (large.getWidth(), 636);
    EXPECT_EQ (large.getHeight(), 458);
    EXPECT_EQ (small.getName(), "Content");
    // The content is centred across (436 / 2 = 218) and down the space under the 22-pixel title:
    // 22 + (258 - 22) / 2 = 140.
    EXPECT_EQ (small.getContent().getBounds().getCentre(), juce::Point<int> (218, 22 + (258 - 22) / 2));
    ASSERT_NE (small.getCloseButton(), nullptr);
    // The close button is 28 square, 35 from the right edge and 8 from the top.
    EXPECT_EQ (small.getCloseButton()->getBounds(), juce::Rectangle<int> (436 - 35, 8, 28, 28));

    // Resizing the content resizes the window with no further call: 100 by 50 gives 136 by 108.
    small.getContent().setSize (100, 50);
    EXPECT_EQ (small.getWidth(), 136) << "a content resize resizes the window";
    EXPECT_EQ (small.getHeight(), 22 + 50 + 12 + 24);
}

TEST_F (FloatingWindowTest, JoinsTheOwnersEditorWhenTheOwnerGetsThereAndCentresInIt)
{
    cmn::FloatingWindow<Content, false> plain (&owner, 400, 200);
    cmn::FloatingWindow<Content, true> modal (&owner, 400, 200);
    plain.show();
    // With no editor above it, the window stays a child of the owner. Adding holder to the editor
    // then moves it there with no further call. The modal form instead moves onto its overlay,
    // which is already sized to the editor.
    EXPECT_EQ (plain.getParentComponent(), &owner) << "no editor yet";

    editor.addAndMakeVisible (holder);
    EXPECT_EQ (plain.getParentComponent(), &editor);
    ASSERT_NE (modal.getOverlay(), nullptr);
    EXPECT_EQ (modal.getParentComponent(), modal.getOverlay());
    EXPECT_EQ (modal.getOverlay()->getParentComponent(), &editor);
    EXPECT_EQ (modal.getOverlay()->getBounds(), editor.getLocalBounds()) << "the overlay covers the editor as soon as it is added";

    modal.show();
    EXPECT_TRUE (modal.getOverlay()->isVisible());
    // Once shown, the modal window centres in the editor: ((800 - 436) / 2, (600 - 258) / 2) =
    // (182, 171).
    EXPECT_EQ (modal.getBounds(), juce::Rectangle<int> ((800 - 436) / 2, (600 - 258) / 2, 436, 258));

    modal.getCloseButton()->triggerClick();
    // The close runs through the message loop, so the test dispatches for 30 ms before checking
    // that both window and overlay are hidden.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_FALSE (modal.isVisible());
    EXPECT_FALSE (modal.getOverlay()->isVisible()) << "closing hides the overlay too";
}

TEST_F (FloatingWindowTest, DragsStopAtEveryEdgeOfTheEditor)
{
    cmn::FloatingWindow<Content, false> window (&owner, 400, 200);
    editor.addAndMakeVisible (holder);
    window.show();
    const auto start = window.getPosition();

    // Each case resets the start position, then drags from (10, 10) inside the window by the given
    // offset. Right and bottom stop flush with the editor, at x = 800 - 436 = 364 or y = 600 - 258
    // = 342. Past the left or top edge the window keeps its start position. A move that stays
    // inside goes the full offset.
    struct Case { const char* what; juce::Point<float> by; juce::Point<int> expected; };
    const Case cases[] = {
        { "past the right edge: flush with it", { 2000.0f, 0.0f }, { 800 - 436, start.y } },
        { "past the bottom edge: flush with it", { 0.0f, 2000.0f }, { start.x, 600 - 258 } },
        { "past the left edge: stays where it was", { -2000.0f, 0.0f }, start },
        { "past the top edge: stays where it was", { 0.0f, -2000.0f }, start },
        { "inside: moves", { -30.0f, 20.0f }, start + juce::Point<int> (-30, 20) },
    };
    for (const auto& c : cases)
    {
        window.setTopLeftPosition (start);
        synthetic_mouse::drag (window, { 10.0f, 10.0f }, juce::Point<float> (10.0f, 10.0f) + c.by);
        EXPECT_EQ (window.getPosition(), c.expected) << c.what;
    }
}

TEST_F (FloatingWindowTest, AShrinkingEditorShrinksTheWindowAndKeepsItInside)
{
    cmn::FloatingWindow<Content, true> window (&owner, 400, 200);
    editor.addAndMakeVisible (holder);
    window.show();
    // The editor is shrunk to 300 by 200, smaller than the 436 by 258 window. The overlay follows
    // it, and the window shrinks to exactly the editor's size.
    editor.setSize (300, 200);
    EXPECT_EQ (window.getOverlay()->getBounds(), editor.getLocalBounds());
    EXPECT_TRUE (editor.getLocalBounds().contains (window.getBounds())) << window.getBounds().toString();
    EXPECT_EQ (window.getWidth(), 300);
    EXPECT_EQ (window.getHeight(), 200);
}

TEST_F (FloatingWindowTest, PaintsTheFrameAndTheShadowUnderAnIdOfTheContentName)
{
    cmn::FloatingWindow<Content, false> window (&owner, 400, 200);
    editor.addAndMakeVisible (holder);
    window.show();
    const auto image = paint (window);
    // Point (218, 240) lies below the content, in the panel fill. Point (3, 129) is at mid-height
    // left of the frame, where the shadow gives some alpha.
    EXPECT_EQ (image.getPixelAt (218, 240), key (cmn::ColourKeys::sidebarBackground)) << "the panel fill";
    EXPECT_GT (image.getPixelAt (3, 129).getAlpha(), 0) << "shadow outside the frame";
    // The shadow is registered under fnv1aId of the window's name, which the window takes from its
    // content.
    EXPECT_NE (cmn::StackShadow::getInstance()->findStack (cmn::fnv1aId ("Content")), nullptr);
}

TEST_F (FloatingWindowTest, ShownInASmallEditorItFitsInside)
{
    // A 600 by 400 content would need a 636 by 458 window, larger than the 500 by 300 editor. Once
    // shown, the window takes exactly the editor's bounds.
    cmn::FloatingWindow<Content, false> window (&owner, 600, 400);
    editor.setSize (500, 300);
    editor.addAndMakeVisible (holder);
    window.show();
    EXPECT_EQ (window.getBounds(), editor.getLocalBounds());
}
