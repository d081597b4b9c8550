// Renders every surface, control and button of the shared look, in their states, in the three
// built-in themes at scales 1 and 2, to PNG files for review:
//
//     xvfb-run -a kg_look_gallery <output folder>   (the committed set is in tools/look_gallery/)
//
// JUCE asks the display for monitor areas while it builds alert windows and call-out boxes,
// hence the display.

#include "framework/look/AppDocumentWindowButton.h"
#include "framework/look/DismissButton.h"
#include "framework/resources/Fonts.h"
#include "framework/resources/IconGlyphs.h"
#include "framework/look/KvLook.h"
#include "framework/look/MainToolbarButton.h"
#include "framework/look/SettingsToolbarButton.h"
#include "framework/look/SmallIconButton.h"
#include "framework/look/StackShadow.h"
#include "framework/resources/Themes.h"
#include "framework/look/WidePanelButton.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <dlfcn.h>
#include <iostream>

namespace
{
constexpr int sheetWidth = 940;
constexpr int sheetHeight = 660;

namespace Keys = cmn::ColourKeys;

/** Draws a component at a place on the sheet, through the look it would use in the editor. */
void place (juce::Graphics& g, juce::Component& c, juce::Rectangle<int> bounds)
{
    // Bounds are set before painting so the look draws at the component's real width and height.
    // The saved state undoes the origin shift on return, so the next placement again uses sheet
    // coordinates.
    c.setBounds (bounds);
    const juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (bounds.getPosition());
    c.paintEntireComponent (g, false);
}

/** Places components side by side, each width wide, gap apart. */
void placeRow (juce::Graphics& g, std::initializer_list<juce::Component*> row, int x, int y, int width, int height,
               int gap)
{
    // x advances by width plus gap after each component. For example, the four combo boxes at x
    // 300, width 140 and gap 10 land at 300, 450, 600 and 750.
    for (auto* c : row)
    {
        place (g, *c, { x, y, width, height });
        x += width + gap;
    }
}

// Every caption gets a fixed 420 by 16 box, with the canvas text colour at 60 percent alpha. The
// long App buttons captions rely on that width.
void caption (juce::Graphics& g, cmn::KvLook& look, const juce::String& text, int x, int y)
{
    cmn::drawTextInRect (g, text, x, y, 420, 16, look.findColour (Keys::canvasText).withAlpha (0.6f),
                         cmn::Fonts::styleSemiBold, 11, juce::Justification::centredLeft);
}

// Paints a menu by calling the look's menu drawing methods directly, with no PopupMenu window. The
// item states are fixed in the table below.
void drawMenu (juce::Graphics& g, cmn::KvLook& look, int x, int y)
{
    const juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (x, y);
    // Items are inset by the look's own popup border on every side, so they sit inside whatever
    // frame the background draws.
    const int width = 250, itemH = 24, border = look.getPopupMenuBorderSize();
    struct Item { const char* text; const char* shortcut; bool separator, active, highlighted, ticked, sub; };
    const Item items[] = {
        { "Undo", "Ctrl+Z", false, true, false, false, false },
        { "Redo", "Ctrl+Shift+Z", false, true, true, false, false },
        { "", "", true, true, false, false, false },
        { "Compact view", "", false, true, false, true, false },
        { "Scale", "", false, true, false, false, true },
        { "Check for latest update...", "", false, false, false, false, false },
    };
    // The height is five normal rows of 24, one separator of 10, and the border top and bottom.
    // Adding or removing an entry in the table means changing this sum, or the background will not
    // fit the rows.
    const int height = 2 * border + 5 * itemH + 10;
    look.drawPopupMenuBackgroundWithOptions (g, width, height, juce::PopupMenu::Options());
    int itemY = border;
    for (const auto& item : items)
    {
        // Separator rows are 10 tall, the same 10 added to the height above.
        const int h = item.separator ? 10 : itemH;
        look.drawPopupMenuItem (g, { border, itemY, width - 2 * border, h }, item.separator, item.active,
                                item.highlighted, item.ticked, item.sub, item.text, item.shortcut, nullptr, nullptr);
        itemY += h;
    }
}

void drawSheet (juce::Graphics& g, cmn::KvLook& look)
{
    // The canvas is filled first, because every later element draws over it without clearing its
    // own area.
    g.fillAll (look.findColour (Keys::canvasBackground));

    // Floating surfaces
    caption (g, look, "Popup menu", 20, 8);
    drawMenu (g, look, 14, 24);

    caption (g, look, "Tooltip", 290, 8);
    {
        const juce::String tip = "(Ctrl+S:) Save the preset";
        // Only the size of the returned bounds is used. The tooltip's place on the sheet comes
        // from the setOrigin below, not from the 300, 30 position passed here.
        const auto bounds = look.getTooltipBounds (tip, { 300, 30 }, { 0, 0, sheetWidth, sheetHeight });
        const juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (284, 24);
        look.drawTooltip (g, tip, bounds.getWidth(), bounds.getHeight());
    }

    caption (g, look, "Bubble", 290, 96);
    {
        // BubbleComponent has pure virtual content methods. This empty subclass exists only so
        // drawBubble has a component to take.
        struct Bubble : juce::BubbleComponent
        {
            void getContentSize (int& w, int& h) override { w = h = 0; }
            void paintContent (juce::Graphics&, int, int) override {}
        } bubble;
        // The arrow tip at 330, 170 lies 14 pixels below the bottom of the 300, 116, 150, 40 body,
        // so the arrow points down. The text is then drawn separately into that same body
        // rectangle.
        look.drawBubble (g, bubble, { 330.0f, 170.0f }, { 300.0f, 116.0f, 150.0f, 40.0f });
        cmn::drawTextSized (g, "Gain  6.0 dB", { 300.0f, 116.0f, 150.0f, 40.0f }, look.findColour (Keys::popupMenuText),
                            14.0f, juce::Justification::centred);
    }

    caption (g, look, "Call-out box", 500, 8);
    {
        // A CallOutBox needs content and a parent area. The box's bounds and outline are then set
        // by hand rather than taken from its own layout.
        juce::Component content;
        content.setSize (150, 60);
        juce::Component sheet;
        sheet.setSize (sheetWidth, sheetHeight);
        juce::CallOutBox box (content, { 560, 150, 20, 10 }, &sheet);
        box.setBounds (480, 20, 200, 140);
        juce::Path outline;
        // Body 20, 20, 160, 90 inside a 200 by 140 area, arrow tip at 90, 130, corner size 8,
        // arrow base width 14. The caption text reuses the body rectangle.
        outline.addBubble ({ 20.0f, 20.0f, 160.0f, 90.0f }, { 0.0f, 0.0f, 200.0f, 140.0f }, { 90.0f, 130.0f }, 8.0f, 14.0f);
        juce::Image cache;
        const juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (480, 20);
        look.drawCallOutBoxBackground (box, g, outline, cache);
        cmn::drawTextSized (g, "Oversampling 4x", { 20.0f, 20.0f, 160.0f, 90.0f }, look.findColour (Keys::popupMenuText),
                            14.0f, juce::Justification::centred);
    }

    caption (g, look, "Alert box", 700, 8);
    {
        // Building an AlertWindow is what makes JUCE ask the display for monitor areas, hence the
        // display the tool runs under.
        juce::AlertWindow alert ("Preset Load Failure", "Unable to load preset!", juce::MessageBoxIconType::WarningIcon);
        alert.addButton ("Okay", 1);
        alert.setBounds (0, 0, 230, 150);
        juce::TextLayout layout;
        juce::AttributedString text;
        // The layout is built here with width 130, matching the 130-wide text area passed to
        // drawAlertBox. The two numbers have to change together.
        text.append ("Unable to load preset!", juce::Font (15.0f), look.findColour (juce::AlertWindow::textColourId));
        layout.createLayout (text, 130.0f);
        const juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (700, 26);
        look.drawAlertBox (g, alert, { 90, 30, 130, 40 }, layout);
    }

    // Combo boxes, editors, labels
    const int row2 = 200;
    caption (g, look, "Combo boxes: plain, Inspector, PresetSelector, disabled", 300, row2);
    {
        // All four boxes hold the same single selected item. Any difference between them in the
        // picture comes from the Style property or from being disabled.
        juce::ComboBox plain, inspector, preset, disabled;
        for (auto* box : { &plain, &inspector, &preset, &disabled })
        {
            box->addItem ("Clean boost", 1);
            box->setSelectedId (1);
        }
        inspector.getProperties().set ("Style", "Inspector");
        preset.getProperties().set ("Style", "PresetSelector");
        disabled.setEnabled (false);
        placeRow (g, { &plain, &inspector, &preset, &disabled }, 300, row2 + 20, 140, 26, 10);
    }

    caption (g, look, "Text editors: normal, NoOutline, disabled", 300, row2 + 56);
    {
        juce::TextEditor normal, noOutline, disabled;
        for (auto* e : { &normal, &noOutline, &disabled })
            e->setText ("Crunch rhythm", false);
        // NoOutline is set as a component property, so only this editor differs from the normal
        // one.
        noOutline.getProperties().set ("NoOutline", true);
        disabled.setEnabled (false);
        placeRow (g, { &normal, &noOutline, &disabled }, 300, row2 + 76, 180, 30, 10);
    }

    caption (g, look, "Labels: normal, outlined, disabled", 300, row2 + 114);
    {
        juce::Label normal ({}, "Input level"), outlined ({}, "Output level"), disabled ({}, "Dry/Wet");
        // The normal label gets no outline colour. The outlined and disabled ones share the popup
        // menu outline colour, so they differ only by their enabled state.
        outlined.setColour (juce::Label::outlineColourId, look.findColour (Keys::popupMenuOutline));
        disabled.setColour (juce::Label::outlineColourId, look.findColour (Keys::popupMenuOutline));
        disabled.setEnabled (false);
        placeRow (g, { &normal, &outlined, &disabled }, 300, row2 + 134, 150, 24, 10);
    }

    // Controls
    const int row3 = 380;
    caption (g, look, "Text buttons: normal, on, bold_text, disabled", 20, row3);
    {
        juce::TextButton normal ("Cancel"), on ("Okay"), bold ("Save"), disabled ("Delete");
        on.setClickingTogglesState (true);
        on.setToggleState (true, juce::dontSendNotification);
        // bold_text is a component property, just as Style and NoOutline are.
        bold.getProperties().set ("bold_text", true);
        disabled.setEnabled (false);
        placeRow (g, { &normal, &on, &bold, &disabled }, 20, row3 + 20, 90, 28, 6);
    }

    caption (g, look, "Scroll bars: rest, hover", 20, row3 + 56);
    {
        juce::ScrollBar vertical (true), horizontal (false);
        const juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (20, row3 + 76);
        // The arguments after the bounds are vertical, thumb start, thumb size and mouse-over.
        // Each pair differs in its thumb position and hover flag: 10 versus 40 on the 100-pixel
        // vertical track, 10 versus 60 on the 140-pixel horizontal one.
        look.drawScrollbar (g, vertical, 0, 0, 12, 100, true, 10, 40, false, false);
        look.drawScrollbar (g, vertical, 20, 0, 12, 100, true, 40, 40, true, false);
        look.drawScrollbar (g, horizontal, 44, 0, 140, 12, false, 10, 60, false, false);
        look.drawScrollbar (g, horizontal, 44, 24, 140, 12, false, 60, 60, true, false);
    }

    caption (g, look, "SliderObject, tree chevrons, resizer", 230, row3 + 56);
    {
        // Fills a panel-coloured backdrop behind the sliders, chevrons and resizers of this group.
        g.setColour (look.findColour (Keys::panelForeground));
        g.fillRoundedRectangle (224.0f, row3 + 70.0f, 180.0f, 92.0f, 6.0f);
        juce::Slider horizontal (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        horizontal.setRange (0.0, 1.0);
        // The SliderObject style is read from the property set before painting, the same as the
        // combo box styles.
        horizontal.getProperties().set ("Style", "SliderObject");
        horizontal.setValue (0.6);
        place (g, horizontal, { 230, row3 + 76, 140, 16 });
        juce::Slider vertical (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        vertical.setRange (0.0, 1.0);
        vertical.getProperties().set ("Style", "SliderObject");
        vertical.setValue (0.3);
        place (g, vertical, { 380, row3 + 76, 16, 80 });

        // The two flags are open and mouse-over. The three boxes show open, closed, and closed
        // with hover.
        look.drawTreeviewPlusMinusBox (g, { 230.0f, row3 + 100.0f, 20.0f, 20.0f }, {}, true, false);
        look.drawTreeviewPlusMinusBox (g, { 256.0f, row3 + 100.0f, 20.0f, 20.0f }, {}, false, false);
        look.drawTreeviewPlusMinusBox (g, { 282.0f, row3 + 100.0f, 20.0f, 20.0f }, {}, false, true);
        const juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (320, row3 + 130);
        look.drawCornerResizer (g, 20, 20, false, false);
        // setOrigin is relative to the current origin, so this moves the second resizer 26 to the
        // right, to 346. Its first flag marks it as hovered.
        g.setOrigin (26, 0);
        look.drawCornerResizer (g, 20, 20, true, false);
    }

    caption (g, look, "Property panel, table header, lasso", 440, row3);
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (440, row3 + 20);
        g.setColour (look.findColour (Keys::panelForeground));
        g.fillRoundedRectangle (0.0f, 0.0f, 220.0f, 60.0f, 6.0f);
        look.drawPropertyPanelSectionHeader (g, "Audio", true, 220, 28);
        // Again relative, so the MIDI header starts 28 pixels below the Audio header, just under
        // its 28-pixel height.
        g.setOrigin (0, 28);
        look.drawPropertyPanelSectionHeader (g, "MIDI", false, 220, 28);
    }
    {
        // Only the row's label is painted, through drawPropertyComponentLabel. Its bounds are set
        // so the look has the 220 by 26 size.
        juce::TextPropertyComponent row (juce::Value (juce::var ("4")), "Oversampling", 10, false);
        const juce::Graphics::ScopedSaveState state (g);
        row.setBounds (0, 0, 220, 26);
        g.setOrigin (440, row3 + 86);
        look.drawPropertyComponentLabel (g, 220, 26, row);
    }
    {
        juce::TableHeaderComponent header;
        // The column widths 100, 70 and 80 add up to the 250 width the header is placed at.
        header.addColumn ("Name", 1, 100);
        header.addColumn ("Author", 2, 70);
        header.addColumn ("Category", 3, 80);
        place (g, header, { 680, row3 + 20, 250, 26 });
    }
    {
        juce::Component lasso;
        // The fill is the outline's colour at 20 percent alpha. drawLasso then takes the sized
        // component.
        lasso.setColour (0x1000440, look.findColour (Keys::toolbarActiveText).withAlpha (0.2f));
        lasso.setColour (0x1000441, look.findColour (Keys::toolbarActiveText));
        lasso.setSize (120, 50);
        const juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (700, row3 + 60);
        look.drawLasso (g, lasso);
    }

    // App buttons
    const int row4 = 540;
    caption (g, look, "Close: normal, pressed, disabled; title bar: minimise, maximise, restore, close", 20, row4);
    {
        cmn::DismissButton normal, pressed, disabled;
        // Forcing the button state shows the pressed look without any mouse input.
        pressed.setState (juce::Button::buttonDown);
        disabled.setEnabled (false);
        placeRow (g, { &normal, &pressed, &disabled }, 20, row4 + 20, 30, 30, 4);

        cmn::AppDocumentWindowButton minimise (1), maximise (2), restore (2), close (4);
        // restore is built with the same argument as maximise. Only its toggle state differs.
        restore.setToggleState (true, juce::dontSendNotification);
        // A gap of 0 makes the four title bar buttons touch.
        placeRow (g, { &minimise, &maximise, &restore, &close }, 140, row4 + 24, 27, 23, 0);
    }

    caption (g, look, "Toolbar: rest, on, disabled, scale 1.5; small icons: rest, on, disabled", 20, row4 + 58);
    {
        cmn::MainToolbarButton undo, compact, redo, save;
        undo.setButtonText (cmn::glyph::undo);
        compact.setButtonText (cmn::glyph::compactView);
        compact.setToggleState (true, juce::dontSendNotification);
        redo.setButtonText (cmn::glyph::redo);
        redo.setEnabled (false);
        save.setButtonText (cmn::glyph::save);
        // glyphScale enlarges only this button's glyph. The button stays 40 by 30 like the others.
        save.glyphScale = 1.5f;
        placeRow (g, { &undo, &compact, &redo, &save }, 20, row4 + 76, 40, 30, 4);

        cmn::SmallIconButton clear (cmn::glyph::clear), on (cmn::glyph::search), off (cmn::glyph::clear);
        on.setToggleState (true, juce::dontSendNotification);
        off.setEnabled (false);
        // All three small icon buttons get the same 12-pixel glyph height, so only their toggle
        // and enabled states differ.
        for (auto* b : { &clear, &on, &off })
            b->glyphHeight = 12;
        placeRow (g, { &clear, &on, &off }, 202, row4 + 82, 20, 20, 4);
    }

    caption (g, look, "Wide panel buttons; settings pages: rest, selected", 440, row4);
    {
        cmn::WidePanelButton site (cmn::glyph::externalLink, 14, Keys::toolbarActiveText);
        site.setButtonText ("Visit the website");
        cmn::WidePanelButton manual (cmn::glyph::externalLink, 14, Keys::toolbarActiveText);
        manual.setButtonText ("Read the manual");
        site.setConnectedEdges (juce::Button::ConnectedOnBottom);
        // Connected edges join the two buttons into one stack. manual starts at row4 + 53, one
        // pixel above site's bottom edge at row4 + 54, so the two share a border line.
        manual.setConnectedEdges (juce::Button::ConnectedOnTop);
        place (g, site, { 440, row4 + 20, 220, 34 });
        place (g, manual, { 440, row4 + 53, 220, 34 });

        cmn::SettingsToolbarButton audio (cmn::glyph::audio, "Audio"), general (cmn::glyph::search, "Search");
        // The selected page shows the search glyph, although the variable is named general.
        general.setToggleState (true, juce::dontSendNotification);
        placeRow (g, { &audio, &general }, 680, row4 + 20, 110, 40, 4);
    }
}
} // namespace

int main (int argc, char** argv)
{
    // Returns 2 for a wrong command line, set apart from the 1 returned when writing fails.
    if (argc != 2)
    {
        std::cerr << "usage: kg_look_gallery <output folder>\n";
        return 2;
    }

    // Xlib's default handler would end the run on the first harmless X error of JUCE's windows.
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY))
        if (auto* set = reinterpret_cast<void* (*) (int (*) (void*, void*))> (dlsym (x11, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });

    // JUCE must be initialised before any component, font or image work. This object lives until
    // main returns.
    juce::ScopedJuceInitialiser_GUI juce;
    // A relative folder argument is resolved against the current working directory.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    int failures = 0;
    {
        // The inner block ends the look's lifetime before deleteAll runs. The default look is
        // cleared to nullptr first, so it never refers to a look that has been released.
        auto look = cmn::KvLook::getInstance();
        juce::LookAndFeel::setDefaultLookAndFeel (look.get());
        cmn::setDefaultFont ("Inter");
        const auto themes = cmn::createThemeDefinitions();

        for (const auto& theme : cmn::getBuiltInThemeNames())
        {
            // The theme is looked up by its theme_name property and applied to the same look, so
            // each sheet is drawn in the current theme's colours.
            cmn::applyTheme (*look, themes.getChildWithProperty ("theme_name", theme));
            for (const int scale : { 1, 2 })
            {
                // The image is the sheet size times the scale and starts cleared. The transform
                // scales the logical coordinates, so drawSheet stays unaware of the scale.
                juce::Image sheet (juce::Image::ARGB, sheetWidth * scale, sheetHeight * scale, true);
                {
                    // The Graphics lives in its own block, so it is destroyed before the image is
                    // written.
                    juce::Graphics g (sheet);
                    g.addTransform (juce::AffineTransform::scale ((float) scale));
                    drawSheet (g, *look);
                }
                // The name is the lowercased theme name plus _x1 or _x2, so each theme gives two
                // files.
                const auto file = folder.getChildFile (theme.toLowerCase() + "_x" + juce::String (scale) + ".png");
                // FileOutputStream appends to a file that already exists, so the old file is
                // deleted first. Otherwise the new PNG would land after the old one.
                file.deleteFile();
                juce::FileOutputStream out (file);
                juce::PNGImageFormat png;
                // A failed open or write is counted and the loop goes on, so the other sheets are
                // still written.
                if (! out.openedOk() || ! png.writeImageToStream (sheet, out))
                {
                    std::cerr << "cannot write " << file.getFullPathName() << "\n";
                    ++failures;
                }
            }
        }
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
    juce::DeletedAtShutdown::deleteAll();
    // Exits with 1 if even one sheet failed to write.
    return failures == 0 ? 0 : 1;
}
