// Entry point of the OlvexMixScreen plug-in module, the factory the audio server's host calls.
// The driver it hands out arrives with the virtual device catalogue; until then the module loads
// and offers no driver for any requested type.

extern "C" __attribute__ ((visibility ("default"))) void* OlvexMixScreenEntryPoint (const void* /*allocator*/,
                                                                                    const void* /*requestedTypeUUID*/)
{
    return nullptr;
}
