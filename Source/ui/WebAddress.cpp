#include "ui/WebAddress.h"

#include <AppKit/AppKit.h>

bool openWebAddress (const juce::String& address)
{
    const auto trimmed = address.trim();
    if (trimmed.containsAnyOf ("\r\n\t ")) return false;
    // Plain http only for this machine's own servers (a local test server).
    const bool loopback = trimmed.startsWithIgnoreCase ("http://127.0.0.1") || trimmed.startsWithIgnoreCase ("http://localhost")
                          || trimmed.startsWithIgnoreCase ("http://[::1]");
    if (! trimmed.startsWithIgnoreCase ("https://") && ! loopback) return false;
    return NSWorkspace::sharedWorkspace().openURL (trimmed.toStdString());
}
