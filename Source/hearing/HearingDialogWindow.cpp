/*
 * Shows a content component in a modal window that takes its size from the content and is centred
 * on screen. Launching returns at once, while the window stays open until dismissed.
 */
#include "hearing/HearingDialogWindow.h"

namespace olvex::hearing
{
namespace
{
bool anyWindowAlwaysOnTop()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isAlwaysOnTop() && c->isShowing())
            return true;
    return false;
}
} // namespace

HearingDialogWindow::HearingDialogWindow (const juce::String& title, juce::Colour background, std::unique_ptr<juce::Component> content)
    : juce::DialogWindow (title, background, true, true)
{
    // The title bar first: the content sizes the window as soon as it is put in.
    setTitleBarHeight (titleBarHeight);
    setUsingNativeTitleBar (false);
    setContentOwned (content.release(), true);
    centreAroundComponent (nullptr, getWidth(), getHeight());
    setResizable (false, false);
    // Asked at construction: beside a showing always-on-top window, a normal one could open hidden
    // behind it while its modal state blocks input there.
    setAlwaysOnTop (anyWindowAlwaysOnTop());
}

HearingDialogWindow* HearingDialogWindow::launchAsync (const juce::String& title, juce::Colour background,
                                                       std::unique_ptr<juce::Component> content)
{
    auto* window = new HearingDialogWindow (title, background, std::move (content));
    // The final true has the window deleted on dismissal, so callers must not delete the returned
    // pointer.
    window->enterModalState (true, nullptr, true);
    return window;
}

} // namespace olvex::hearing
