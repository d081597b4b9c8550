#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A menu as one line of text, for comparing whole menu trees: entries by text (with their id
    in brackets when `withIds`), submenus as "Title{...}", separators as "|", custom items as
    "[custom id]". */
inline juce::String menuText (const juce::PopupMenu& menu, bool withIds = false)
{
    juce::StringArray parts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            parts.add ("|");
        else if (item.customComponent != nullptr)
            parts.add ("[custom " + juce::String (item.itemID) + "]");
        else if (item.subMenu != nullptr)
            parts.add (item.text + "{" + menuText (*item.subMenu, withIds) + "}");
        else
            parts.add (withIds ? item.text + "(" + juce::String (item.itemID) + ")" : item.text);
    }
    return parts.joinIntoString (",");
}

/** The first entry (depth first) whose text matches, or null. */
inline const juce::PopupMenu::Item* findMenuItem (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == text && it.getItem().subMenu == nullptr)
            return &it.getItem();
    return nullptr;
}
