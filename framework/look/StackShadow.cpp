/*
 * Keeps one default ShadowStack per integer id in a process-wide singleton. Each draw pushes
 * colour, offset, radius and zero spread into that stack and renders through it, so the stack's
 * own change tracking decides what is blurred again.
 */
#include "framework/look/StackShadow.h"

namespace cmn
{
JUCE_IMPLEMENT_SINGLETON (StackShadow)

StackShadow::StackShadow()
{
    stacks.max_load_factor (1.0f);
    stacks.rehash (8);
}

StackShadow::~StackShadow()
{
    clearSingletonInstance();
}

void StackShadow::drawShadow (int id, juce::Graphics& g, const juce::Path& path, juce::Colour colour,
                              int radius, juce::Point<int> offset, bool pathCoveredOpaquely)
{
    auto* cache = getInstance();
    if (cache == nullptr)
        return;

    auto& stack = cache->getStack (id);
    stack.setColour (colour);
    stack.setOffset (offset.x, offset.y);
    stack.setRadius (radius);
    stack.setSpread (0);
    stack.render (g, path, pathCoveredOpaquely);
}

ShadowStack* StackShadow::findStack (int id) const
{
    const auto found = stacks.find (id);
    return found != stacks.end() ? found->second.get() : nullptr;
}

ShadowStack& StackShadow::getStack (int id)
{
    // operator[] inserts an empty pointer for an unseen id, so its stack is built on the first
    // draw and reused after that; findStack uses find and never inserts.
    auto& stack = stacks[id];
    if (stack == nullptr)
        stack = std::make_unique<ShadowStack>();
    return *stack;
}

} // namespace cmn
