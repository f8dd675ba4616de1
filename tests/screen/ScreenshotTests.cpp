// Each theme's display composed from its elements, for a Mix Screen and a Mix, saved to look at.
#include "DisplayComposition.h"
#include "support/ComponentImages.h"

#include <gtest/gtest.h>

namespace
{
TEST (DisplayScreenshots, EachThemeComposesAWholeDisplay)
{
    for (int theme = 1; theme <= 5; ++theme)
        for (auto type : { HardwareType::MixScreen, HardwareType::Mix })
        {
            olvex::test::ComposedDisplay display ((lumavoThemes) theme, type);
            const auto image = olvex::test::renderComponent (display, 800, 480);
            const auto name = "screen_display_" + olvex::screen::themeFileWord ((lumavoThemes) theme)
                              + (type == HardwareType::MixScreen ? "_mixScreen" : "_mix");
            olvex::test::saveSnapshot (image, name);
            // Something of every knob's panel is on the picture: its name label lies in its region.
            for (int i = 0; i < 4; ++i)
                EXPECT_TRUE (display.panel (i).getPanelRegion().contains (display.panel (i).getNameLabel().getBounds().getCentre()))
                    << name << " panel " << i + 1;
            EXPECT_EQ (display.backgroundLayer().getMuteIndicator (1)->getLabel().getText().isEmpty(), type == HardwareType::Mix) << name;
        }
}
} // namespace
