/*
 * A right click calls showMenu directly, and a long press reaches it through the
 * LongPressActionHelper, by default from touch or pen. Each time a new menu is filled by
 * `populate`, which may also change the options. The menu then opens at the pointer.
 */
#include "plugin_base/ui/PopupMenuHelper.h"

namespace kvb
{
PopupMenuHelper::PopupMenuHelper (juce::Component* t, Populate p, int longPressDelayMs, float maxMoveDistance)
    : populate (std::move (p)), target (t),
      longPress (t, [this] (juce::Point<int> point) { showMenu (point); }, longPressDelayMs, maxMoveDistance)
{
    jassert (populate != nullptr);
    if (target != nullptr)
        target->addMouseListener (this, false);
}

PopupMenuHelper::~PopupMenuHelper()
{
    detach();
}

void PopupMenuHelper::detach()
{
    if (target != nullptr)
        target->removeMouseListener (this);
    target = nullptr;
    // Detaching also stops the long-press helper from listening to the target.
    longPress.detach();
}

void PopupMenuHelper::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        showMenu (e.getPosition());
}

void PopupMenuHelper::showMenu (juce::Point<int> point)
{
    auto options = juce::PopupMenu::Options();
    if (target != nullptr)
        options = options.withTargetComponent (target);
    // The menu opens at the current pointer position; `point` only goes to `populate`.
    options = options.withMousePosition();
    juce::PopupMenu menu;
    populate (menu, options, point);
    // An empty menu opens no window.
    menu.showMenuAsync (options);
}

} // namespace kvb
