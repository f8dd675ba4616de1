// A small audio-server plug-in for the server's tests, built on the framework as a plug-in is: a
// loopback of one output device into one input device through a ring indexed by sample time, and
// a few custom properties on the output device that let tests see and steer it:
//   'echo' (property list, read and write)  keeps any value and gives a copy back
//   'name' (string, read and write)         renames the output device
//   'show' (string, write only)             "hidden" or "shown": the input device's visibility
//   'clnt' (property list, read only)       every client added and removed, in order
//   'rtck' (property list, read and write)  0, or 1 / 2: the IO handlers allocate / lock
//   'load' (property list, read only)       {"drivers": how often this loaded module made its driver,
//                                           "AggregateSR": what the host stored under that key, if anything}
//   'more' (string, write only)             adds 'xtra' (string, read only: the device's name)
// Its Initialize is replaced, as a plug-in may do, by one that reads "AggregateSR" from the host's
// storage, counts the loads under "TestPlugInLoads" there, adds as many more output devices as
// "TestPlugInExtraOutputs" says (for the benchmark: "TestPlugIn_Out_<n>_UID", n from 1), and then
// runs the framework's own.
#include <aspl/Driver.hpp>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace
{
constexpr UInt32 kRingFrames = 16384;

struct Ring
{
    float samples[kRingFrames * 2] {};
    static UInt32 slot (Float64 sampleTime) { return (UInt32) ((UInt64) sampleTime % kRingFrames); }
};

std::atomic<int> misbehaviour { 0 };
std::mutex misbehaviourMutex;
int driversMade = 0;
/** The rate read from host storage at initialisation; released when the module is unloaded. */
struct StoredRate
{
    CFPropertyListRef value = nullptr;
    ~StoredRate()
    {
        if (value != nullptr)
            CFRelease (value);
    }
} storedRate;
decltype (AudioServerPlugInDriverInterface::Initialize) frameworkInitialize = nullptr;

std::shared_ptr<aspl::IORequestHandler> loopback;

void addExtraOutputs (aspl::Driver& driver, AudioServerPlugInHostRef host)
{
    CFPropertyListRef stored = nullptr;
    int extra = 0;
    if (host->CopyFromStorage (host, CFSTR ("TestPlugInExtraOutputs"), &stored) != kAudioHardwareNoError || stored == nullptr)
        return;
    CFNumberGetValue ((CFNumberRef) stored, kCFNumberIntType, &extra);
    CFRelease (stored);
    for (int n = 1; n <= extra; ++n)
    {
        aspl::DeviceParameters params;
        params.Name = "Test Out " + std::to_string (n);
        params.DeviceUID = "TestPlugIn_Out_" + std::to_string (n) + "_UID";
        params.SampleRate = 96000.0;
        auto device = std::make_shared<aspl::Device> (driver.GetContext(), params);
        device->AddStreamAsync (aspl::Direction::Output);
        device->SetIOHandler (loopback);
        driver.GetPlugin()->AddDevice (device);
    }
}

OSStatus initialize (AudioServerPlugInDriverRef driver, AudioServerPlugInHostRef host)
{
    if (storedRate.value != nullptr)
        CFRelease (storedRate.value);
    storedRate.value = nullptr;
    host->CopyFromStorage (host, CFSTR ("AggregateSR"), &storedRate.value);
    CFPropertyListRef loads = nullptr;
    int count = 0;
    if (host->CopyFromStorage (host, CFSTR ("TestPlugInLoads"), &loads) == kAudioHardwareNoError && loads != nullptr)
    {
        CFNumberGetValue ((CFNumberRef) loads, kCFNumberIntType, &count);
        CFRelease (loads);
    }
    ++count;
    auto number = CFNumberCreate (kCFAllocatorDefault, kCFNumberIntType, &count);
    host->WriteToStorage (host, CFSTR ("TestPlugInLoads"), number);
    CFRelease (number);
    addExtraOutputs (*aspl::Driver::GetDriver (driver), host);
    return frameworkInitialize (driver, host);
}

void misbehaveIfAsked()
{
    if (misbehaviour.load() == 1)
    {
        void* volatile p = std::malloc (16);
        std::free (p);
    }
    else if (misbehaviour.load() == 2)
    {
        std::lock_guard<std::mutex> lock (misbehaviourMutex);
    }
}

class LoopbackIO : public aspl::IORequestHandler
{
public:
    explicit LoopbackIO (Ring& r) : ring (r) {}

    void OnWriteMixedOutput (const std::shared_ptr<aspl::Stream>&, Float64, Float64 timestamp, const void* bytes, UInt32 size) override
    {
        misbehaveIfAsked();
        const auto* in = static_cast<const float*> (bytes);
        for (UInt32 i = 0; i < size / 8; ++i)
            for (UInt32 c = 0; c < 2; ++c)
                ring.samples[Ring::slot (timestamp + i) * 2 + c] = in[i * 2 + c];
    }

    void OnReadClientInput (const std::shared_ptr<aspl::Client>&, const std::shared_ptr<aspl::Stream>&, Float64, Float64 timestamp, void* bytes,
                            UInt32 size) override
    {
        misbehaveIfAsked();
        auto* out = static_cast<float*> (bytes);
        for (UInt32 i = 0; i < size / 8; ++i)
            for (UInt32 c = 0; c < 2; ++c)
                out[i * 2 + c] = ring.samples[Ring::slot (timestamp + i) * 2 + c];
    }

private:
    Ring& ring;
};

/** Notes every client that comes and goes. */
class ClientLog : public aspl::ControlRequestHandler
{
public:
    std::shared_ptr<aspl::Client> OnAddClient (const aspl::ClientInfo& info) override
    {
        note ("add", info);
        return ControlRequestHandler::OnAddClient (info);
    }

    void OnRemoveClient (std::shared_ptr<aspl::Client> client) override
    {
        note ("remove", client->GetClientInfo());
        ControlRequestHandler::OnRemoveClient (client);
    }

    CFPropertyListRef entries() const
    {
        std::lock_guard<std::mutex> lock (mutex);
        auto list = CFArrayCreateMutable (kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
        for (auto& line : lines)
        {
            auto s = CFStringCreateWithCString (kCFAllocatorDefault, line.c_str(), kCFStringEncodingUTF8);
            CFArrayAppendValue (list, s);
            CFRelease (s);
        }
        return list;
    }

private:
    void note (const char* what, const aspl::ClientInfo& info)
    {
        std::lock_guard<std::mutex> lock (mutex);
        lines.push_back (std::string (what) + " " + std::to_string (info.ProcessID) + " " + info.BundleID);
    }

    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

class OutputDevice : public aspl::Device
{
public:
    OutputDevice (std::shared_ptr<const aspl::Context> context, const aspl::DeviceParameters& params, std::shared_ptr<aspl::Device> input)
        : Device (std::move (context), params), inputDevice (std::move (input)), name (params.Name)
    {
        RegisterCustomProperty ('echo', *this, &OutputDevice::getEcho, &OutputDevice::setEcho);
        RegisterCustomProperty ('name', *this, &OutputDevice::getName, &OutputDevice::setName);
        RegisterCustomProperty ('show', *this, &OutputDevice::getNothing, &OutputDevice::setShown);
        RegisterCustomProperty ('clnt', *this, &OutputDevice::getClients);
        RegisterCustomProperty ('rtck', *this, &OutputDevice::getMisbehaviour, &OutputDevice::setMisbehaviour);
        RegisterCustomProperty ('load', *this, &OutputDevice::getLoads);
        RegisterCustomProperty ('more', *this, &OutputDevice::getNothing, &OutputDevice::addProperty);
    }

    ~OutputDevice() override
    {
        if (echo != nullptr)
            CFRelease (echo);
    }

    std::string GetName() const override
    {
        std::lock_guard<std::mutex> lock (nameMutex);
        return name;
    }

    ClientLog log;

private:
    CFPropertyListRef getEcho() const
    {
        std::lock_guard<std::mutex> lock (nameMutex);
        return echo != nullptr ? CFPropertyListCreateDeepCopy (kCFAllocatorDefault, echo, kCFPropertyListImmutable) : nullptr;
    }
    void setEcho (CFPropertyListRef value)
    {
        std::lock_guard<std::mutex> lock (nameMutex);
        if (echo != nullptr)
            CFRelease (echo);
        echo = CFPropertyListCreateDeepCopy (kCFAllocatorDefault, value, kCFPropertyListImmutable);
    }
    CFStringRef getName() const { return CFStringCreateWithCString (kCFAllocatorDefault, GetName().c_str(), kCFStringEncodingUTF8); }
    void setName (CFStringRef value)
    {
        char text[128] = {};
        CFStringGetCString (value, text, sizeof (text), kCFStringEncodingUTF8);
        {
            std::lock_guard<std::mutex> lock (nameMutex);
            name = text;
        }
        NotifyPropertyChanged (kAudioObjectPropertyName);
    }
    CFStringRef getNothing() const { return nullptr; }
    void addProperty (CFStringRef) { RegisterCustomProperty ('xtra', *this, &OutputDevice::getName); }
    void setShown (CFStringRef value) { inputDevice->SetIsHidden (CFStringCompare (value, CFSTR ("hidden"), 0) == kCFCompareEqualTo); }
    CFPropertyListRef getClients() const { return log.entries(); }
    CFPropertyListRef getMisbehaviour() const
    {
        const int mode = misbehaviour.load();
        return CFNumberCreate (kCFAllocatorDefault, kCFNumberIntType, &mode);
    }
    void setMisbehaviour (CFPropertyListRef value)
    {
        int mode = 0;
        if (CFGetTypeID (value) == CFNumberGetTypeID() && CFNumberGetValue ((CFNumberRef) value, kCFNumberIntType, &mode))
            misbehaviour.store (mode);
    }
    CFPropertyListRef getLoads() const
    {
        auto result = CFDictionaryCreateMutable (kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
        auto drivers = CFNumberCreate (kCFAllocatorDefault, kCFNumberIntType, &driversMade);
        CFDictionarySetValue (result, CFSTR ("drivers"), drivers);
        CFRelease (drivers);
        if (storedRate.value != nullptr)
            CFDictionarySetValue (result, CFSTR ("AggregateSR"), storedRate.value);
        return result;
    }

    std::shared_ptr<aspl::Device> inputDevice;
    mutable std::mutex nameMutex;
    std::string name;
    CFPropertyListRef echo = nullptr;
};

std::shared_ptr<aspl::Driver> makeDriver()
{
    ++driversMade;
    auto context = std::make_shared<aspl::Context> (std::make_shared<aspl::Tracer> (aspl::Tracer::Mode::Noop));
    auto plugin = std::make_shared<aspl::Plugin> (context);
    static Ring ring;
    auto io = std::make_shared<LoopbackIO> (ring);
    loopback = io;

    aspl::DeviceParameters params;
    params.Manufacturer = "Test Works";
    params.SampleRate = 96000.0;
    params.SafetyOffset = 16;

    params.Name = "Test In";
    params.DeviceUID = "TestPlugIn_In_UID";
    auto input = std::make_shared<aspl::Device> (context, params);
    input->AddStreamAsync (aspl::Direction::Input);
    input->SetIOHandler (io);

    params.Name = "Test Out";
    params.DeviceUID = "TestPlugIn_Out_UID";
    auto output = std::make_shared<OutputDevice> (context, params, input);
    output->AddStreamWithControlsAsync (aspl::Direction::Output);
    output->SetIOHandler (io);
    output->SetControlHandler (&output->log);

    plugin->AddDevice (output);
    plugin->AddDevice (input);
    return std::make_shared<aspl::Driver> (context, plugin);
}
} // namespace

extern "C" __attribute__ ((visibility ("default"))) void* TestPlugInEntryPoint (CFAllocatorRef, CFUUIDRef requestedType)
{
    if (requestedType == nullptr || ! CFEqual (requestedType, kAudioServerPlugInTypeUUID))
        return nullptr;
    static auto driver = []
    {
        auto made = makeDriver();
        auto& table = **made->GetReference();
        frameworkInitialize = table.Initialize;
        table.Initialize = &initialize;
        return made;
    }();
    return driver->GetReference();
}
