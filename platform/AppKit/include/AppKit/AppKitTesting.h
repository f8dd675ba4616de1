// For tests: the status bar of a desktop, since the virtual display has no tray host.
#pragma once

#include <AppKit/NSStatusBar.h>

#include <functional>
#include <string>
#include <vector>

namespace olvex::appkit
{

/** While alive, a tray host is present (or not, setTrayHostPresent) and a menu popped up by
    NSStatusBarButton::performClick is answered by the fake: it records the menu, runs the
    while-open step, then sends the chosen item's action or none. With useRealMenu() the menu
    is shown as the framework's pop-up menu on the display instead. */
class FakeStatusBar
{
public:
    FakeStatusBar();
    ~FakeStatusBar();
    FakeStatusBar (const FakeStatusBar&) = delete;
    FakeStatusBar& operator= (const FakeStatusBar&) = delete;

    struct ShownItem
    {
        std::string title;
        NSInteger tag;
        bool hasTarget;
    };

    void setTrayHostPresent (bool present);
    void chooseItemAtIndex (int index); // -1: the user closes the menu without choosing
    void whileOpen (std::function<void()> step);
    void useRealMenu();

    /** The items of each menu shown so far, in order. */
    std::vector<std::vector<ShownItem>> menusShown() const;
};

} // namespace olvex::appkit
