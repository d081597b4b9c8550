#include "framework/look/LookWithCurrentTheme.h"

#include "framework/resources/SettingsFile.h"

namespace cmn
{
LookWithCurrentTheme::LookWithCurrentTheme()
{
    const auto settings = SettingsFile::getInstance();
    // Held while the theme is applied, so that setDefaultFont finds the shared fonts alive.
    const auto sharedLook = KvLook::getInstance();
    applyTheme (*this, settings->getThemeTree (getCurrentThemeName()));
    setDefaultFont (settings->getString ("default_font"));
}

} // namespace cmn
