// Steps shared by the tests that run the application object on simulated devices.
#pragma once

#include "ApplicationParts.h"
#include "shell/HardwareControlBase.h"
#include "shell/HardwareIconButton.h"
#include "shell/Main.h"
#include "shell/ShellTestSupport.h"
#include "sim/usb/SimUsbBus.h"
#include "support/ManualClock.h"
#include "support/MessageLoop.h"

#include <AppKit/NSApplication.h>

#include <functional>

namespace olvex::test
{

/** Chooses a page of a device's entry in the bar, unfolding the entry when it is folded;
    whether the page's button is shown and on. */
inline bool choosePageOfEntry (HardwareControlBase& entry, const juce::String& pageId)
{
    auto* pageButton = entry.findPageButton (pageId);
    if (pageButton == nullptr)
        return false;
    if (! pageButton->isVisible())
        entry.getDeviceButton().triggerClick();
    flushMessages();
    pageButton->triggerClick();
    flushMessages();
    return pageButton->isVisible() && pageButton->getToggleState();
}

/** Ends what a test started: the application (when it was started), the hidden state, the
    simulated devices' constructors and the program's installed collaborators. */
inline void endApplication (OLVEXApplication& app, bool started)
{
    if (started)
        app.shutdown();
    NSApplication::sharedApplication().unhide();
    sim::withdrawAllDeviceConstructors();
    uninstallApplicationCollaborators();
}

} // namespace olvex::test
