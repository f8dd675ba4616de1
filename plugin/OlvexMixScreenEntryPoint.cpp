// The plug-in's factory, which the audio server finds through the bundle's Info.plist. The object
// graph is built once per process; the framework's Initialize is saved and replaced once, so the
// saved entry is always the framework's own.
#include "PlugInStartUp.h"

#include <aspl/Driver.hpp>

namespace
{
using namespace olvex::mixscreen;

std::shared_ptr<aspl::Driver> makeDriver()
{
    auto tracer = std::make_shared<aspl::Tracer> (aspl::Tracer::Mode::Noop);
    auto context = std::make_shared<aspl::Context> (tracer);
    auto plugin = std::make_shared<aspl::Plugin> (context);
    auto driver = std::make_shared<aspl::Driver> (context, plugin);
    auto& table = **driver->GetReference();
    gLibASPLDriverInitialize = table.Initialize;
    table.Initialize = &OlvexDriverInitialize;
    return driver;
}
} // namespace

extern "C" __attribute__ ((visibility ("default"))) void* OlvexMixScreenEntryPoint (CFAllocatorRef, CFUUIDRef requestedTypeUUID)
{
    if (requestedTypeUUID == nullptr || ! CFEqual (requestedTypeUUID, kAudioServerPlugInTypeUUID))
        return nullptr;
    static const std::shared_ptr<aspl::Driver> driver = makeDriver();
    return driver->GetReference();
}
