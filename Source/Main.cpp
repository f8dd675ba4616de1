// The program "OLVEX App": one instance per user, then the application object with the main
// component over the parts of every floor above the shell.

#include "ApplicationParts.h"
#include "common/ProcessMemory.h"
#include "shell/Main.h"
#include "shell/MainComponent.h"

#include <AppKit/SingleInstance.h>
#include <CoreAudioSim/AudioBackend.h>
#include <CoreAudioSim/PlugInServer.h>
#include <OlvexMixScreenProtocol.h>

#include <filesystem>

namespace
{
olvex::ApplicationParts& applicationParts()
{
    static olvex::ApplicationParts parts;
    return parts;
}

/** The audio server's plug-in, as the build lays it out beside the program: with PipeWire, its host
    (a process of its own, started when none serves the session, left running when the program
    quits); otherwise the simulated audio server of this process. */
void startPlugInServer (casim::AudioBackend backend)
{
    std::error_code failed;
    const auto folder = std::filesystem::canonical ("/proc/self/exe", failed).parent_path();
    const auto bundle = (folder / "plugins" / "OlvexMixScreen.driver").string();
    const char* controller = olvex::mixscreen::kCompanionAppBundleID;
    std::string error;
    if (backend == casim::AudioBackend::PipeWire)
    {
        if (casim::startPlugInHost ((folder / "olvex-audio-server").string(), bundle, controller, &error))
            std::fprintf (stderr, "Audio: the mixing suite's devices from olvex-audio-server\n");
        else
            std::fprintf (stderr, "Audio: the mixing suite's devices are missing: %s\n", error.c_str());
        return;
    }
    casim::setHostProcessBundleID (controller);
    if (! casim::loadPlugIn (bundle, &error))
        std::fprintf (stderr, "Audio: the mixing suite's devices are missing: %s\n", error.c_str());
}
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    static olvex::ApplicationServices services;
    static MainComponentFactory factory (applicationParts());
    return new OLVEXApplication (services, factory);
}

int main (int argc, char* argv[])
{
    olvex::shareAllocatorArenas();

    // A second start asks the first to come forward and ends.
    olvex::appkit::SingleInstance instance ("OLVEX");
    using Claim = olvex::appkit::SingleInstance::Claim;
    if (instance.claim() == Claim::forwarded) return 0;
    if (instance.claim() == Claim::unreachable)
    {
        std::fprintf (stderr, "OLVEX App is already running but does not answer\n");
        return 1;
    }
    instance.setActivationHandler ([] {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->anotherInstanceStarted ({});
    });

    olvex::installApplicationCollaborators();

    // The machine's own audio devices when PipeWire runs in this session (OLVEX_AUDIO_BACKEND
    // forces one or the other), before anything asks the audio system for its devices.
    startPlugInServer (casim::startAudioBackend());

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    const int status = juce::JUCEApplicationBase::main (argc, (const char**) argv);
    casim::stopAudioBackend();
    return status;
}
