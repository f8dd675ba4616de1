// NSLog for this platform: the format is a C string (or a CFString), with "%@" for CF objects.
// Lines go where os_log lines go (standard error, or a test's capture).
#pragma once

#include <CoreFoundation/CoreFoundation.h>

void NSLog (const char* format, ...);
void NSLog (CFStringRef format, ...);
