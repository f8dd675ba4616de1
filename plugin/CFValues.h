// Reading property-list values that come from clients: every type, size and bound is checked
// before a value is used, and anything else reads as absent.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <string>

namespace olvex::mixscreen
{

/** The UTF-8 text of a CFString when it fits `bound` bytes with its terminator; otherwise, and for
    anything that is no CFString, the empty string. The bound holds however CF stores the text. */
std::string boundedText (CFTypeRef value, int bound);

/** The value of a key, when `dictionary` is a dictionary; null otherwise. */
CFTypeRef dictionaryValue (CFTypeRef dictionary, const char* key);

bool isDictionary (CFTypeRef value);
bool isArray (CFTypeRef value);
bool isString (CFTypeRef value);

/** A number that converts exactly to SInt32 / SInt8; false for anything else. */
bool exactSInt32 (CFTypeRef value, SInt32& out);
bool exactSInt8 (CFTypeRef value, SInt8& out);

/** A new CFString the caller releases. */
CFStringRef makeCFString (const std::string& text);

} // namespace olvex::mixscreen
