// Application hide, unhide and activate over the framework's native windows.

#include <AppKit/NSApplication.h>

#include <juce_gui_extra/juce_gui_extra.h>

namespace
{
/** A window of the application proper: on the desktop with a taskbar entry (dialogs, document
    windows), not a tray icon, menu or tooltip. */
juce::ComponentPeer* applicationWindowPeer (juce::Component& c)
{
    auto* peer = c.getPeer();
    if (peer == nullptr || dynamic_cast<juce::SystemTrayIconComponent*> (&c) != nullptr) return nullptr;
    return (peer->getStyleFlags() & juce::ComponentPeer::windowAppearsOnTaskbar) != 0 ? peer : nullptr;
}

/** The framework polls the mouse on two timers it keeps private: the desktop's, for its global
    mouse listeners (every 100 ms), and each tooltip window's (every 123 ms, its own period).
    Nothing hovers over hidden windows, so both pause while hidden; a cast to the private base is
    the one way to reach them. */
juce::Timer& mousePollingOf (juce::Desktop& desktop) { return (juce::Timer&) desktop; }
juce::Timer& mousePollingOf (juce::TooltipWindow& tooltip) { return (juce::Timer&) tooltip; }
constexpr int tooltipPollMs = 123;

void findTooltips (juce::Component& c, std::vector<juce::Component::SafePointer<juce::TooltipWindow>>& found)
{
    if (auto* tooltip = dynamic_cast<juce::TooltipWindow*> (&c))
        found.emplace_back (tooltip);
    for (auto* child : c.getChildren())
        findTooltips (*child, found);
}

/** Has the desktop start its mouse timer again if it has global listeners (its own rule). */
void resumeDesktopMousePolling()
{
    juce::MouseListener nobody;
    auto& desktop = juce::Desktop::getInstance();
    desktop.addGlobalMouseListener (&nobody);
    desktop.removeGlobalMouseListener (&nobody);
}
} // namespace

NSApplication& NSApplication::sharedApplication()
{
    static NSApplication application;
    return application;
}

void NSApplication::hide()
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::vector<juce::Component*> windows;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* c = desktop.getComponent (i);
        auto* peer = c != nullptr ? applicationWindowPeer (*c) : nullptr;
        if (peer != nullptr && c->isVisible() && ! peer->isMinimised())
            windows.push_back (c);
    }
    for (auto* c : windows) // taking one off the desktop renumbers the rest
    {
        auto* resizable = dynamic_cast<juce::ResizableWindow*> (c);
        hiddenWindows.push_back ({ c, c->getPeer()->getStyleFlags(), c->getBounds(),
                                   resizable != nullptr ? resizable->getWindowStateAsString() : juce::String() });
        findTooltips (*c, pausedTooltips);
        c->removeFromDesktop();
    }
    for (auto& tooltip : pausedTooltips)
        mousePollingOf (*tooltip).stopTimer();
    if (! windows.empty())
        mousePollingOf (desktop).stopTimer();
    hidden = true;
}

void NSApplication::unhide()
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (auto& h : hiddenWindows)
    {
        if (h.window == nullptr || ! h.window->isVisible() || h.window->isOnDesktop())
            continue;
        h.window->addToDesktop (h.styleFlags);
        // A window that follows its own display's scale listens to its peer, which is a new one.
        if (auto* listener = dynamic_cast<juce::ComponentPeer::ScaleFactorListener*> (h.window.getComponent()))
            h.window->getPeer()->addScaleFactorListener (listener);
        auto* resizable = dynamic_cast<juce::ResizableWindow*> (h.window.getComponent());
        if (resizable == nullptr || ! resizable->restoreWindowStateFromString (h.state))
            h.window->setBounds (h.bounds);
    }
    hiddenWindows.clear();
    for (auto& tooltip : pausedTooltips)
        if (tooltip != nullptr)
            mousePollingOf (*tooltip).startTimer (tooltipPollMs);
    pausedTooltips.clear();
    resumeDesktopMousePolling();
    hidden = false;
}

void NSApplication::activateIgnoringOtherApps (bool)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (hidden) return;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;) // the front-most comes last
    {
        auto* c = desktop.getComponent (i);
        auto* peer = c != nullptr ? applicationWindowPeer (*c) : nullptr;
        if (peer != nullptr && c->isVisible() && ! peer->isMinimised())
        {
            peer->toFront (true);
            return;
        }
    }
}
