// The driver: the COM-style interface the plug-in's factory returns to the server. Each of its entry
// points finds the object by id and calls it; Initialize stores the server's host in the context.
#pragma once

#include <aspl/Plugin.hpp>

#include <atomic>
#include <memory>

namespace aspl
{

class Driver
{
public:
    explicit Driver (std::shared_ptr<Context> context = std::make_shared<Context>(), std::shared_ptr<Plugin> plugin = nullptr);
    virtual ~Driver() = default;
    Driver (const Driver&) = delete;
    Driver& operator= (const Driver&) = delete;

    /** What the factory returns. Its interface table is this driver's own and may be changed
        (an entry saved and replaced) before the server initialises the driver. */
    AudioServerPlugInDriverRef GetReference() { return &reference_.interface; }
    /** The driver behind a reference that GetReference returned. */
    static Driver* GetDriver (AudioServerPlugInDriverRef driverRef);

    std::shared_ptr<const Context> GetContext() const { return context_; }
    std::shared_ptr<Plugin> GetPlugin() const { return plugin_; }

    /** The server's Initialize: keeps the host for change notices. */
    virtual OSStatus Initialize (AudioServerPlugInHostRef host);

    /** The object with this id (the plug-in, a device, a stream or a control); null when none. */
    std::shared_ptr<Object> FindObject (AudioObjectID objectID) const;

private:
    struct Reference // standard layout: the reference points at its first member
    {
        AudioServerPlugInDriverInterface* interface;
        Driver* owner;
    };

    const std::shared_ptr<Context> context_;
    const std::shared_ptr<Plugin> plugin_;
    AudioServerPlugInDriverInterface table_;
    Reference reference_;
    std::atomic<ULONG> references_ { 1 };

    friend struct DriverEntryPoints;
};

} // namespace aspl
