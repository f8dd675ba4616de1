// Requests of the application and the host to the daemon: links of their own, and round trips.
#pragma once

#include <pipewire/pipewire.h>

#include <string>

namespace casim::detail::pw
{

/** Loop lock held: asks the daemon for a link from an output port to an input port, not lingering
    (it goes with the client that made it); the proxy, or nullptr. */
inline pw_proxy* makeLink (pw_core* core, uint32_t outNode, uint32_t outPort, uint32_t inNode, uint32_t inPort)
{
    const auto text = [] (uint32_t n) { return std::to_string (n); };
    auto* props = pw_properties_new (PW_KEY_LINK_OUTPUT_NODE, text (outNode).c_str(), PW_KEY_LINK_OUTPUT_PORT, text (outPort).c_str(),
                                     PW_KEY_LINK_INPUT_NODE, text (inNode).c_str(), PW_KEY_LINK_INPUT_PORT, text (inPort).c_str(),
                                     PW_KEY_OBJECT_LINGER, "false", nullptr);
    auto* proxy = static_cast<pw_proxy*> (pw_core_create_object (core, "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &props->dict, 0));
    pw_properties_free (props);
    return proxy;
}

/** Loop lock held, not on the loop thread: a core sync and the daemon's answer to it (`lastDone`,
    which the core's done event sets before it signals the loop); false after timeoutMs, or once
    `failed` says the connection is gone. */
template <typename Failed>
bool roundTripLocked (pw_thread_loop* loop, pw_core* core, const int& lastDone, int timeoutMs, Failed&& failed)
{
    const int seq = pw_core_sync (core, PW_ID_CORE, 0);
    if (seq < 0)
        return false;
    timespec deadline {};
    pw_thread_loop_get_time (loop, &deadline, (int64_t) timeoutMs * SPA_NSEC_PER_MSEC);
    while (lastDone < seq && ! failed())
        if (pw_thread_loop_timed_wait_full (loop, &deadline) != 0)
            return false;
    return ! failed();
}

} // namespace casim::detail::pw
