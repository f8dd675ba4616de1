// Device tables: the simulated devices described in a property list, so that the application on this
// platform (and a tester) can set up its audio devices without code.
#include "Objects.h"

#include <fstream>
#include <iterator>

#include <sys/stat.h>

namespace casim
{

namespace
{
using detail::toStdString;

// The value is borrowed from the dictionary: it must not be released, and it lives only as long as
// the dictionary does. A key that is absent gives null.
CFTypeRef valueFor (CFDictionaryRef dictionary, const char* key)
{
    auto k = CFStringCreateWithCString (kCFAllocatorDefault, key, kCFStringEncodingUTF8);
    auto v = CFDictionaryGetValue (dictionary, k);
    CFRelease (k);
    return v;
}

// The null test comes first because CFGetTypeID must not be given null; absent values therefore
// simply have no type.
bool isA (CFTypeRef v, CFTypeID type)
{
    return v != nullptr && CFGetTypeID (v) == type;
}

// Reads the fields of one device. A bad field does not stop the reading: it yields a fallback and
// notes an error, and loadDeviceTable looks at the error once, after the last field.
struct Reader
{
    CFDictionaryRef entry;
    std::string error;

    void fail (const char* key, const char* what)
    {
        // Only the first error is kept, so a later one that merely follows from it does not hide
        // the cause.
        if (error.empty())
            error = std::string ("\"") + key + "\": " + what;
    }

    std::string string (const char* key, bool required = false)
    {
        auto v = valueFor (entry, key);
        if (v == nullptr)
        {
            if (required)
                fail (key, "missing");
            return {};
        }
        if (! isA (v, CFStringGetTypeID()))
            fail (key, "not a string");
        return toStdString ((CFStringRef) v);
    }

    /** The value when it is a number in range; otherwise the fallback (never a value that
        could not be converted to the field it goes to) and an error. */
    double number (const char* key, double fallback, double minimum, double maximum)
    {
        auto v = valueFor (entry, key);
        if (v == nullptr)
            return fallback;
        double d = 0;
        // The type is checked before the cast that relies on it. The range test is written as a
        // negation so that NaN, which fails every comparison, counts as out of range.
        if (! isA (v, CFNumberGetTypeID()) || ! CFNumberGetValue ((CFNumberRef) v, kCFNumberDoubleType, &d))
            fail (key, "not a number");
        else if (! (d >= minimum && d <= maximum))
            fail (key, "out of range");
        else
            return d;
        return fallback;
    }

    bool flag (const char* key, bool fallback)
    {
        auto v = valueFor (entry, key);
        if (v == nullptr)
            return fallback;
        // Only a real boolean is accepted; a number such as 1 is an error.
        if (! isA (v, CFBooleanGetTypeID()))
        {
            fail (key, "not a boolean");
            return fallback;
        }
        return CFBooleanGetValue ((CFBooleanRef) v);
    }

    // Each number in the array is the channel count of one stream, so [2, 2] describes two stereo
    // streams and not four channels in one. A missing key gives no streams.
    std::vector<UInt32> streams (const char* key)
    {
        std::vector<UInt32> result;
        auto v = valueFor (entry, key);
        if (v == nullptr)
            return result;
        if (! isA (v, CFArrayGetTypeID()))
        {
            fail (key, "not an array");
            return result;
        }
        for (CFIndex i = 0; i < CFArrayGetCount ((CFArrayRef) v); ++i)
        {
            auto item = CFArrayGetValueAtIndex ((CFArrayRef) v, i);
            int channels = 0;
            // A bad item is left out and the loop goes on; the noted error makes the whole table
            // fail anyway.
            if (! isA (item, CFNumberGetTypeID()) || ! CFNumberGetValue ((CFNumberRef) item, kCFNumberIntType, &channels) || channels < 1
                || channels > 64)
                fail (key, "channel counts must be numbers from 1 to 64");
            else
                result.push_back ((UInt32) channels);
        }
        return result;
    }

    VolumeControls volume (const char* key)
    {
        // A missing key reads as an empty string, which here means the same as "none".
        const auto text = string (key);
        if (text.empty() || text == "none")
            return VolumeControls::None;
        if (text == "main")
            return VolumeControls::MainOnly;
        if (text == "channels")
            return VolumeControls::PerChannel;
        if (text == "both")
            return VolumeControls::MainAndPerChannel;
        fail (key, "must be none, main, channels or both");
        return VolumeControls::None;
    }

    SampleFormat format (const char* key)
    {
        const auto text = string (key);
        if (text.empty() || text == "float32")
            return SampleFormat::Float32;
        if (text == "int16")
            return SampleFormat::SInt16;
        if (text == "int24")
            return SampleFormat::SInt24;
        fail (key, "must be float32, int16 or int24");
        return SampleFormat::Float32;
    }
};

// Holds a parsed device until the whole table has been checked. The alive flag and the signal are
// not part of the device's setup, so they are kept beside it and applied by calls of their own.
struct TableEntry
{
    DeviceSpec setup;
    bool alive = true;
    Signal signal;
};
} // namespace

bool loadDeviceTable (CFPropertyListRef table, std::string* error)
{
    // Returns false every time, so that a failing check can be written as one return statement.
    auto report = [&] (const std::string& message)
    {
        if (error != nullptr)
            *error = message;
        return false;
    };
    if (! isA (table, CFArrayGetTypeID()))
        return report ("the device table is not an array");

    std::vector<TableEntry> entries;
    for (CFIndex i = 0; i < CFArrayGetCount ((CFArrayRef) table); ++i)
    {
        auto item = CFArrayGetValueAtIndex ((CFArrayRef) table, i);
        if (! isA (item, CFDictionaryGetTypeID()))
            return report ("device " + std::to_string (i) + ": not a dictionary");
        // A new reader for each device, so errors do not carry over; messages count the devices
        // from 0.
        Reader r { (CFDictionaryRef) item, {} };
        TableEntry e;
        e.setup.uid = r.string ("uid", true);
        e.setup.name = r.string ("name");
        e.setup.manufacturer = r.string ("manufacturer");
        e.setup.modelUID = r.string ("modelUID");
        e.setup.input.streams = r.streams ("inputStreams");
        e.setup.output.streams = r.streams ("outputStreams");
        e.setup.input.format = r.format ("inputFormat");
        e.setup.output.format = r.format ("outputFormat");
        e.setup.input.volume = r.volume ("inputVolume");
        e.setup.output.volume = r.volume ("outputVolume");
        e.setup.input.hasMute = r.flag ("inputMute", false);
        e.setup.output.hasMute = r.flag ("outputMute", false);
        e.setup.sampleRate = r.number ("sampleRate", 48000.0, 8000.0, 768000.0);
        // The fraction is cut off, so 512.7 becomes 512. The range check has already made sure
        // that the number fits the type.
        e.setup.bufferFrameSize = (UInt32) r.number ("bufferFrameSize", 512.0, 15.0, 4096.0);
        e.setup.hidden = r.flag ("hidden", false);
        e.setup.clockDomain = (UInt32) r.number ("clockDomain", 0.0, 0.0, 65535.0);
        e.alive = r.flag ("alive", true);
        e.signal.frequency = r.number ("signalFrequency", 0.0, 0.0, 384000.0);
        e.signal.level = (float) r.number ("signalLevel", 0.0, 0.0, 1.0);
        // This catches a uid that is present but empty. If the key is missing, that error was
        // noted first and stays.
        if (e.setup.uid.empty())
            r.fail ("uid", "empty");
        // Compares with the devices read so far, since none of them has been added yet and
        // deviceForUID could not find them.
        for (auto& earlier : entries)
            if (earlier.setup.uid == e.setup.uid)
                r.fail ("uid", "used twice");
        // The device's own rate is added to its list of rates if it is not there yet, so that the
        // current rate is one of those on offer.
        if (std::find (e.setup.availableSampleRates.begin(), e.setup.availableSampleRates.end(), e.setup.sampleRate)
            == e.setup.availableSampleRates.end())
            e.setup.availableSampleRates.push_back (e.setup.sampleRate);
        if (! r.error.empty())
            return report ("device " + std::to_string (i) + ": " + r.error);
        entries.push_back (std::move (e));
    }

    // Nothing is added unless the whole table is valid.
    for (auto& e : entries)
        if (deviceForUID (e.setup.uid) != kAudioObjectUnknown)
            return report ("device \"" + e.setup.uid + "\" is present already");
    // A second loop, entered only after the first found no clash. The device has to be added
    // before its signal and its alive state, because both are set through its UID.
    for (auto& e : entries)
    {
        addDevice (e.setup);
        setInputSignal (e.setup.uid, -1, e.signal);
        if (! e.alive)
            setDeviceAlive (e.setup.uid, false);
    }
    return true;
}

bool loadDeviceTable (const std::string& path, std::string* error)
{
    // A folder (or a device) opens as a stream too, and reading it then throws.
    struct stat st {};
    std::ifstream file;
    if (::stat (path.c_str(), &st) == 0 && S_ISREG (st.st_mode))
        file.open (path, std::ios::binary);
    if (! file.is_open() || ! file)
    {
        if (error != nullptr)
            *error = "cannot read " + path;
        return false;
    }
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function instead of a vector.
    const std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    auto data = CFDataCreate (kCFAllocatorDefault, reinterpret_cast<const UInt8*> (bytes.data()), (CFIndex) bytes.size());
    CFErrorRef parseError = nullptr;
    auto table = CFPropertyListCreateWithData (kCFAllocatorDefault, data, kCFPropertyListImmutable, nullptr, &parseError);
    CFRelease (data);
    if (table == nullptr)
    {
        if (error != nullptr)
            *error = path + " is not a property list";
        // Core Foundation hands over ownership of the error, so it is released even though its
        // text is not used.
        if (parseError != nullptr)
            CFRelease (parseError);
        return false;
    }
    // The parsed table is owned here and released after loading, whether or not that succeeded. A
    // property list that is not an array is refused by the other overload.
    const bool loaded = loadDeviceTable (table, error);
    CFRelease (table);
    return loaded;
}

} // namespace casim
