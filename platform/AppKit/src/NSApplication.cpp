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

/** Maps or unmaps a window now: the framework queues the request until its next round trip to
    the display, so ask something that makes one. */
void setMapped (juce::ComponentPeer& peer, bool mapped)
{
    peer.setVisible (mapped);
    peer.isFocused();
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
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* c = desktop.getComponent (i);
        auto* peer = c != nullptr ? applicationWindowPeer (*c) : nullptr;
        if (peer == nullptr || ! c->isVisible() || peer->isMinimised()) continue;
        setMapped (*peer, false);
        hiddenWindows.emplace_back (c);
    }
    hidden = true;
}

void NSApplication::unhide()
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (auto& window : hiddenWindows)
        if (window != nullptr && window->isVisible())
            if (auto* peer = window->getPeer())
                setMapped (*peer, true);
    hiddenWindows.clear();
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
