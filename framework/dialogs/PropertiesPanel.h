#pragma once

#include "framework/look/DraggableNumber.h"
#include "framework/dialogs/PropertiesPanelProperty.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace cmn
{
class KvLook;
class ShadowStack;

/** A scrolling list of titled sections of setting rows: each section is a rounded card under
    its title, its rows a centred column of fixed width. Broadcasts a change (asynchronously)
    whenever its sections are replaced, so a search over it can run again. Message thread only. */
class PropertiesPanel : public juce::Component, public juce::ChangeBroadcaster
{
public:
    static constexpr int titleHeightDefault = 26;
    static constexpr int contentWidthDefault = 600;
    static constexpr int sectionTop = 4;
    /** Space a titled section adds below its title and under its card. */
    static constexpr int titledSectionExtra = 16;
    static constexpr int cardCorner = 8;

    class SectionComponent;

    /** The viewed component: holds the sections and paints nothing. */
    class PropertyHolderComponent : public juce::Component
    {
    public:
        explicit PropertyHolderComponent (PropertiesPanel& owner);
        ~PropertyHolderComponent() override;

        void layout (int width, int minimumHeight);

        PropertiesPanel& owner;
        std::vector<std::unique_ptr<SectionComponent>> sections;
    };

    /** One titled card of rows; its component name is its title. */
    class SectionComponent : public juce::Component
    {
    public:
        SectionComponent (PropertiesPanel& owner, const juce::String& title,
                          std::vector<std::unique_ptr<PropertiesPanelProperty>> rows);
        ~SectionComponent() override;

        juce::String getTitle() const { return getName(); }
        int getPreferredHeight() const;
        /** The rows' top, below the title when there is one. */
        int getRowsTop() const;

        void paint (juce::Graphics&) override;
        void paintOverChildren (juce::Graphics&) override;
        void resized() override;
        void lookAndFeelChanged() override;

        PropertiesPanel& owner;
        std::vector<std::unique_ptr<PropertiesPanelProperty>> rows;
        int rowGap = 0;
        std::unique_ptr<ShadowStack> shadow;
    };

    /** A two-state row that toggles on a click on its right half. */
    class BoolComponent : public PropertiesPanelProperty, private juce::Value::Listener
    {
    public:
        BoolComponent (const juce::String& name, const juce::Value& value, const juce::StringArray& stateTexts,
                       int preferredHeight = defaultHeight);
        ~BoolComponent() override;

        std::unique_ptr<PropertiesPanelProperty> createCopy() override;

        bool hitTest (int x, int y) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        bool isOn() const { return (bool) value.getValue(); }

        juce::StringArray stateTexts;
        juce::Value value;

    protected:
        void paintValue (juce::Graphics&, bool dimWhenDisabled);
        void valueChanged (juce::Value&) override;

    private:
        std::shared_ptr<KvLook> look;
    };

    /** A full-width row with an icon that runs an action on click. */
    class ActionComponent : public PropertiesPanelProperty
    {
    public:
        ActionComponent (std::function<void()> action, const juce::String& icon, const juce::String& name,
                         bool roundTop, bool roundBottom);

        std::unique_ptr<PropertiesPanelProperty> createCopy() override;

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        /** Runs the action last: it may delete this row. */
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        std::function<void()> action;
        juce::String icon;
        bool hovered = false;
        bool roundTop, roundBottom;
    };

    /** A number row (int or float) whose draggable number, label text and value are one. */
    template <typename T>
    class EditableComponent : public PropertiesPanelProperty
    {
        static_assert (std::is_same_v<T, int> || std::is_same_v<T, float>);

    public:
        /** A minimum or maximum of 0 means none. */
        EditableComponent (const juce::String& name, const juce::Value& value, T minimum = 0, T maximum = 0,
                           std::function<void (bool)> onActiveChange = {})
            : PropertiesPanelProperty (name), value (value),
              number (std::make_unique<DraggableNumber> (std::is_same_v<T, int> ? DraggableNumber::integerMode
                                                                                : DraggableNumber::digitMode))
        {
            number->setText (this->value.toString(), juce::dontSendNotification);
            number->getTextValue().referTo (this->value);
            number->setFont (number->getFont().withHeight (14.0f));
            number->setEditable (true, true, false);
            if (minimum != 0)
            {
                number->minimum = (double) minimum;
                number->hasMinimum = true;
            }
            if (maximum != 0)
            {
                number->maximum = (double) maximum;
                number->hasMaximum = true;
            }
            if (onActiveChange)
                number->onActiveChange = std::move (onActiveChange);
            number->onEditorShow = [this]
            {
                if (auto* ed = number->getCurrentTextEditor())
                {
                    ed->setBorder ({ 2, 1, 4, 1 });
                    ed->setJustification (juce::Justification::centredLeft);
                    ed->setInputRestrictions (0, std::is_same_v<T, int> ? "0123456789-" : "0123456789.-");
                }
            };
            addAndMakeVisible (*number);
            number->addMouseListener (this, false);
        }

        ~EditableComponent() override { number->removeMouseListener (this); }

        std::unique_ptr<PropertiesPanelProperty> createCopy() override
        {
            return std::make_unique<EditableComponent<T>> (getName(), value);
        }

        void resized() override { number->setBounds (getValueArea()); }

        juce::Value value;
        std::unique_ptr<DraggableNumber> number;
    };

    PropertiesPanel();
    ~PropertiesPanel() override;

    /** Appends a section; the panel takes the rows. */
    void addSection (const juce::String& title, std::vector<std::unique_ptr<PropertiesPanelProperty>> rows);
    /** Deletes every section. */
    void clear();
    /** The first section titled exactly `title`, or null. */
    SectionComponent* findSection (const juce::String& title) const;
    const std::vector<std::unique_ptr<SectionComponent>>& getSections() const noexcept { return holder->sections; }

    juce::Viewport& getViewport() noexcept { return viewport; }

    void paint (juce::Graphics&) override;
    void resized() override;

    int bodyColourKey = 31;
    int outlineColourKey = 5;
    bool framed = true;
    int titleHeight = titleHeightDefault;
    int contentWidth = contentWidthDefault;
    juce::String emptyText { "(nothing selected)" };

private:
    void updateLayout();

    juce::Viewport viewport;
    PropertyHolderComponent* holder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertiesPanel)
};

} // namespace cmn
