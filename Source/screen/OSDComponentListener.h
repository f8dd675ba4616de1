#pragma once

#include "screen/LumavoThemes.h"

/** How the display settings page drives the renderer of the device it shows (OSDComponent::Listener). */
class OSDComponentListener
{
public:
    virtual ~OSDComponentListener() = default;
    /** A device or mixer profile has been applied. */
    virtual void OSDDataLoaded() {}
    virtual void OSDThemeChanged (lumavoThemes const&) {}
};
