#include "plugin_base/ui/DisplayRefreshFallback.h"

namespace kvb
{

int DisplayRefreshFallback::apply()
{
    // JUCE hands the display list out read-only but owns it as a plain member; its public
    // list is what windows read their pace from. A refresh of the list (a display change)
    // brings back what the system reports, and the next editor applies this again.
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    int changed = 0;
    for (auto& display : displays.displays)
        if (display.verticalFrequencyHz.value_or (0.0) < 1.0)
        {
            display.verticalFrequencyHz = fallbackHz;
            ++changed;
        }
    return changed;
}

} // namespace kvb
