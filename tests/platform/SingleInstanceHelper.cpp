// A process that claims one instance name: prints "first", "forwarded" or "unreachable"; the first
// prints "activated" for each request to come forward and ends after two, or after 20 s.

#include <AppKit/SingleInstance.h>

#include <juce_events/juce_events.h>

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc < 2) return 2;
    juce::ScopedJuceInitialiser_GUI juce; // the message manager for the hand-over
    olvex::appkit::SingleInstance instance (argv[1]);
    using Claim = olvex::appkit::SingleInstance::Claim;
    const auto claim = instance.claim();
    std::printf ("%s\n", claim == Claim::first ? "first" : claim == Claim::forwarded ? "forwarded" : "unreachable");
    std::fflush (stdout);
    if (claim != Claim::first) return 0;

    int activations = 0;
    instance.setActivationHandler ([&] {
        std::printf ("activated\n");
        std::fflush (stdout);
        if (++activations == 2) juce::MessageManager::getInstance()->stopDispatchLoop();
    });
    // A timer of our own, not callAfterDelay: one still pending at the end goes with it.
    struct GiveUp final : juce::Timer
    {
        void timerCallback() override { juce::MessageManager::getInstance()->stopDispatchLoop(); }
    } giveUp;
    giveUp.startTimer (20000);
    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}
