#pragma once

#include "plugin_base/ui/LongPressActionHelper.h"

namespace kvb
{
/** Opens a menu that its owner fills, on a right click or a long press over the target.
    Message thread. */
class PopupMenuHelper : public juce::MouseListener
{
public:
    using Populate = std::function<void (juce::PopupMenu&, juce::PopupMenu::Options&, juce::Point<int>)>;

    PopupMenuHelper (juce::Component* target, Populate populate, int longPressDelayMs = 500, float maxMoveDistance = 8.0f);
    ~PopupMenuHelper() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void showMenu (juce::Point<int> point);
    void detach();

    LongPressActionHelper& getLongPress() noexcept { return longPress; }

private:
    Populate populate;
    juce::Component* target = nullptr;
    LongPressActionHelper longPress;
};

} // namespace kvb
