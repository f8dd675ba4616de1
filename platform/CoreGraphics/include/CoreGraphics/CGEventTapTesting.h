// For tests: a keyboard that takes the X server's place, refused taps, and the X display the taps
// read.
#pragma once

#include <CoreGraphics/CGEvent.h>

#include <memory>

namespace olvex::cgevent
{

/** While one exists, taps created meanwhile read this keyboard instead of the X server (taps made
    before keep their source). Keys go to every such tap as the X reader sends them: a modifier
    key as a flags-changed event with the modifier flags after the change, any other key as key
    down or up with the flags held, a second key down of a held key marked as auto-repeat. Events
    reach a tap's callback on the message thread, through the main dispatch queue. Any thread. */
class FakeKeyboard
{
public:
    FakeKeyboard();
    ~FakeKeyboard();

    /** As while the user has not allowed input monitoring: CGEventTapCreate returns NULL. */
    void setRefusingTaps (bool refuse);

    void keyDown (CGKeyCode virtualKey);
    void keyUp (CGKeyCode virtualKey);
    void press (CGKeyCode virtualKey) { keyDown (virtualKey); keyUp (virtualKey); }
    /** Any event as it is, such as the tap-disabled notices. */
    void post (CGEventType type, CGKeyCode virtualKey, CGEventFlags flags);

    /** Taps created, refused ones included, while this keyboard existed. */
    int tapRequests() const;

    struct State;

private:
    std::shared_ptr<State> state;
};

/** The X display that taps created from now on connect to; null returns to $DISPLAY. */
void setDisplayName (const char* name);

/** Taps whose reader still runs (each tap reading the X server has one thread). */
int runningReaders();

} // namespace olvex::cgevent
