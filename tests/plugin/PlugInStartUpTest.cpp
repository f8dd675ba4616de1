// The plug-in bundle loaded by the simulated audio server: the factory, the start rate, and the
// catalogue of devices it publishes (order, visibility, names, UIDs, streams, controls, icons).
#include "plugin/PlugInTestSupport.h"

#include <os/log_capture.h>

#include <dlfcn.h>
#include <fstream>
#include <iterator>

using namespace plugin_test;

namespace
{
// One row per device. The tables below fix the list order, and every other field is what a client
// or the driver must report, so a change to a published device has to be made here too.
struct Expected
{
    const char* uid;
    const char* name;
    UInt32 inputChannels, outputChannels;
    // One flag for two controls: the tests expect volume and mute to be both there or both absent.
    bool volumeAndMute;
    // Compared with the part after the last slash of the path the device reports, so the folder is
    // left open. Null means the device must report no icon at all, not merely a different one.
    const char* icon; // file name, or null
};

// In the order the plug-in lists them: the control device, made first, is published last.
const Expected kCatalogue[] = {
    { "OlvexMixScreen_MicSpecial_Out_UID", "Mic (Out)", 0, 2, false, nullptr },
    { "OlvexMixScreen_Chat_Out_UID", "Chat (OLVEX)", 0, 2, false, "Chat.icns" },
    { "OlvexMixScreen_Music_Out_UID", "Music (OLVEX)", 0, 2, false, "Music.icns" },
    { "OlvexMixScreen_Game_Out_UID", "Game (OLVEX)", 0, 2, false, "Game.icns" },
    { "OlvexMixScreen_Browser_Out_UID", "Browser (OLVEX)", 0, 2, false, "Browser.icns" },
    { "OlvexMixScreen_System_Out_UID", "System (OLVEX)", 0, 2, true, "System.icns" },
    { "OlvexMixScreen_Aux1_Out_UID", "Aux 1 / Hardware (OLVEX)", 0, 2, false, "Aux1.icns" },
    { "OlvexMixScreen_Aux2_Out_UID", "Aux 2 / Hardware (OLVEX)", 0, 2, false, "Aux2.icns" },
    { "OlvexMixScreen_PM_AM_In_UID", "PM/AM", 4, 0, false, nullptr },
    { "OlvexMixScreen_AudienceMix_In_UID", "Audience Mix (OLVEX)", 2, 0, false, "Audience Mix.icns" },
    { "OlvexMixScreen_ChatMic_In_UID", "Voice Chat Mic (OLVEX)", 2, 0, false, "Voice Chat Mic.icns" },
    { "OlvexMixScreen_VODTrack_In_UID", "VOD Track (OLVEX)", 2, 0, false, "VOD Track.icns" },
    { "OlvexMixScreen_VODTrack2_In_UID", "VOD Track 2 (OLVEX)", 2, 0, false, "VOD Track.icns" },
    { "OlvexMixScreen_VODTrack3_In_UID", "VOD Track 3 (OLVEX)", 2, 0, false, "VOD Track.icns" },
    { "OlvexMixScreen_Mixer_UID", "OLVEX MixScreen Mixer", 24, 12, false, nullptr },
    { "OlvexMix_ImplicitPersonalMix_In_UID", "Implicit Personal Mix (In)", 2, 0, false, nullptr },
    { "OlvexMix_System_Out_UID", "System (OLVEX)", 0, 2, true, "System.icns" },
    { "OlvexMix_Mixer_UID", "OLVEX Mix Mixer", 10, 2, false, nullptr },
    { "OlvexStudioUSB2_System_Out_UID", "System (OLVEX)", 0, 2, true, "System.icns" },
    { "OlvexMixAndMixScreen_Control_Device_UID", "OLVEX Mix and Mix Screen Control", 0, 0, false, nullptr },
};

// The devices the bundle's resource lists describe, in the order start-up makes them: the four
// wrapper pairs after the Mix family, the two studio-link sets after the Studio's System device.
const Expected kWrappersAndLinks[] = {
    { "_OLVEX_micWrapper:MIC1_IN", "MIC1 (Stereo)", 2, 0, false, "MicWrapper.icns" },
    { "_OLVEX_micWrapper:MIC1_OUT", "MIC1 output (Stereo)", 0, 2, false, nullptr },
    { "_OLVEX_micWrapper:MIC2_IN", "MIC2 (Stereo)", 2, 0, false, "MicWrapper.icns" },
    { "_OLVEX_micWrapper:MIC2_OUT", "MIC2 output (Stereo)", 0, 2, false, nullptr },
    { "_OLVEX_micWrapper:MIC3_IN", "MIC3 (Stereo)", 2, 0, false, "MicWrapper.icns" },
    { "_OLVEX_micWrapper:MIC3_OUT", "MIC3 output (Stereo)", 0, 2, false, nullptr },
    { "_OLVEX_micWrapper:MIC4_IN", "MIC4 (Stereo)", 2, 0, false, "MicWrapper.icns" },
    { "_OLVEX_micWrapper:MIC4_OUT", "MIC4 output (Stereo)", 0, 2, false, nullptr },
    { "OlvexStudioLink_MultiLink_Device_USB1_LINKSET_UID", "Studio MultiLink", 8, 8, false, nullptr },
    { "OlvexStudioLink_Link_Device_USB1_LINKSET_0_UID", "Link (Unused) ", 2, 2, false, "StudioLinkWrapper.icns" },
    { "OlvexStudioLink_Link_Device_USB1_LINKSET_1_UID", "Link 2 (Unused) ", 2, 2, false, "StudioLinkWrapper.icns" },
    { "OlvexStudioLink_Link_Device_USB1_LINKSET_2_UID", "Link 3 (Unused) ", 2, 2, false, "StudioLinkWrapper.icns" },
    { "OlvexStudioLink_Link_Device_USB1_LINKSET_3_UID", "Link 4 (Unused) ", 2, 2, false, "StudioLinkWrapper.icns" },
    { "OlvexStudioLink_MultiLink_Device_USB2_LINKSET4_UID", "Studio MultiLink", 8, 8, false, nullptr },
    { "OlvexStudioLinkUSB2_Link_Device_USB2_LINKSET4_0_UID", "Link (Unused) ", 2, 2, false, "StudioLinkWrapper.icns" },
    { "OlvexStudioLinkUSB2_Link_Device_USB2_LINKSET4_1_UID", "Link 2 (Unused) ", 2, 2, false, "StudioLinkWrapper.icns" },
    { "OlvexStudioLinkUSB2_Link_Device_USB2_LINKSET4_2_UID", "Link 3 (Unused) ", 2, 2, false, "StudioLinkWrapper.icns" },
    { "OlvexStudioLinkUSB2_Link_Device_USB2_LINKSET4_3_UID", "Link 4 (Unused) ", 2, 2, false, "StudioLinkWrapper.icns" },
};

/** Every device in the order the plug-in lists them. */
std::vector<Expected> everyDevice()
{
    // The indices are positions in the two tables, so a row added or moved there needs these
    // numbers changed with it. As it stands: 18 rows, 8 wrappers, 1 row, 10 link devices and 1
    // control device make 38, which is both tables used once each.
    std::vector<Expected> all (std::begin (kCatalogue), std::begin (kCatalogue) + 18);          // up to the Mix mixer
    all.insert (all.end(), std::begin (kWrappersAndLinks), std::begin (kWrappersAndLinks) + 8); // wrappers
    all.push_back (kCatalogue[18]);                                                              // the Studio's System
    all.insert (all.end(), std::begin (kWrappersAndLinks) + 8, std::end (kWrappersAndLinks));   // link sets
    all.push_back (kCatalogue[19]);                                                              // control
    return all;
}

// Counts a device's channels in one direction as a client sees them, not as the driver states
// them. Both failure paths return 0, the same answer as for a direction without channels.
UInt32 halChannels (AudioObjectID device, AudioObjectPropertyScope scope)
{
    auto a = address (kAudioDevicePropertyStreamConfiguration, scope);
    // An AudioBufferList has no fixed length, since it ends in as many buffers as there are
    // streams. Its size is therefore asked for first, and the list is read into raw bytes that
    // `storage` owns and `list` only views.
    UInt32 size = 0;
    if (AudioObjectGetPropertyDataSize (device, &a, 0, nullptr, &size) != noErr)
        return 0;
    std::vector<std::byte> storage (size);
    auto* list = reinterpret_cast<AudioBufferList*> (storage.data());
    if (AudioObjectGetPropertyData (device, &a, 0, nullptr, &size, list) != noErr)
        return 0;
    UInt32 channels = 0;
    // A direction may be split over several buffers, so their channels are added up: two stereo
    // buffers count as 4, the same as one buffer of four channels.
    for (UInt32 b = 0; b < list->mNumberBuffers; ++b)
        channels += list->mBuffers[b].mNumberChannels;
    return channels;
}

bool hasControl (AudioObjectID device, AudioObjectPropertySelector selector)
{
    // Asked on the output scope, because the catalogue rows that have the controls are output
    // devices, with 0 channels in and 2 out.
    auto a = address (selector, kAudioObjectPropertyScopeOutput);
    return AudioObjectHasProperty (device, &a);
}

/** The icon file a device reports, or an empty path. */
std::string iconPath (AudioObjectID plugInDeviceID)
{
    // Starts as null so that a call that succeeds without handing over a URL also counts as "no
    // icon".
    CFURLRef url = nullptr;
    if (plugInProperty (plugInDeviceID, kAudioDevicePropertyIcon, url) != noErr || url == nullptr)
        return {};
    // A Copy function returns a reference the caller owns, so both this path and the URL are
    // released below, once the text has been taken from the path.
    auto path = CFURLCopyFileSystemPath (url, kCFURLPOSIXPathStyle);
    auto text = cfText (path);
    CFRelease (path);
    CFRelease (url);
    return text;
}

/** An icon container: "icns", its length, then entries of a type, a length and a PNG. */
bool isIconFile (const std::string& path)
{
    // Binary mode matters because the length stored in the header is compared with the number of
    // bytes read. A file that can't be opened gives an empty string, which the size test below
    // turns down.
    std::ifstream in (path, std::ios::binary);
    // The extra parentheses around the first iterator keep the compiler from reading this line as
    // the declaration of a function.
    const std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    // Reads a big-endian 32-bit number: the bytes 00 00 01 10 give 272. Each byte goes through
    // UInt8 first, or one of 0x80 and above would be sign-extended and spoil the higher bits. It
    // checks no bounds itself.
    auto be32 = [&] (size_t at) { return (UInt32) (UInt8) bytes[at] << 24 | (UInt32) (UInt8) bytes[at + 1] << 16 | (UInt32) (UInt8) bytes[at + 2] << 8 | (UInt8) bytes[at + 3]; };
    // The size test has to come first, as it keeps `be32 (4)` within the data. Sixteen bytes are
    // the 8 of the file header and the 8 of one entry's type and length. A stored length that
    // differs from the real one means a file cut short or padded.
    if (bytes.size() < 16 || bytes.compare (0, 4, "icns") != 0 || be32 (4) != bytes.size())
        return false;
    // An entry's length includes its own 8-byte header, so adding it leads to the next entry: one
    // at 8 with a length of 272 is followed by one at 280.
    for (size_t at = 8; at < bytes.size(); at += be32 (at + 4))
        if (be32 (at + 4) < 16 || bytes.compare (at + 9, 3, "PNG") != 0)
            return false;
    return true;
}

// The caller owns the number returned and must release it.
CFNumberRef number (SInt32 value)
{
    return CFNumberCreate (kCFAllocatorDefault, kCFNumberSInt32Type, &value);
}
} // namespace

// Adds nothing to the shared fixture and only gives these tests a suite name of their own. The
// start-rate test at the end does without the fixture because it loads the plug-in itself, once
// per case.
class PlugInStartUp : public PlugInTest
{
};

TEST_F (PlugInStartUp, PublishesTheCatalogueInOrderAllHiddenWithTheControlDeviceLast)
{
    // Read from the driver's own device list, as the system's list leaves hidden devices out.
    std::vector<std::string> listed;
    for (auto id : plugInArray<AudioObjectID> (kAudioObjectPlugInObject, kAudioPlugInPropertyDeviceList))
        listed.push_back (plugInString (id, kAudioDevicePropertyDeviceUID));
    std::vector<std::string> expected;
    for (auto& device : everyDevice())
        expected.push_back (device.uid);
    // Comparing whole vectors catches a wrong order, a missing device, an extra one and a
    // duplicate alike.
    EXPECT_EQ (listed, expected);

    // A client listing devices sees none of them; their UIDs still find them.
    const auto visible = deviceList();
    for (auto& device : everyDevice())
    {
        const auto id = casim::deviceForUID (device.uid);
        // Must come before the search: an id of 0 wouldn't be in the visible list either, and a
        // device that doesn't exist would pass as hidden.
        ASSERT_NE (id, 0u) << device.uid;
        EXPECT_EQ (std::find (visible.begin(), visible.end(), id), visible.end()) << device.uid;
        EXPECT_EQ (getUInt32 (id, kAudioDevicePropertyIsHidden), 1u) << device.uid;
    }
}

TEST_F (PlugInStartUp, EveryDeviceIsWhatTheCatalogueSays)
{
    for (auto& device : everyDevice())
    {
        SCOPED_TRACE (device.uid);
        // Two ids for one device: `id` is the one clients use and shows what the system passes on,
        // while `own` is the driver's and goes straight to the plug-in. They aren't
        // interchangeable between the helpers.
        const auto id = casim::deviceForUID (device.uid);
        const auto own = plugInDevice (device.uid);
        ASSERT_NE (id, 0u);
        ASSERT_NE (own, kAudioObjectUnknown);
        EXPECT_EQ (getString (id, kAudioObjectPropertyName), device.name);
        EXPECT_EQ (getString (id, kAudioObjectPropertyManufacturer), "Marrowfield Works Ltd");
        EXPECT_EQ (getString (id, kAudioDevicePropertyModelUID), "OlvexMixScreen_ASP_ModelUID");
        Float64 rate = 0;
        EXPECT_EQ (get (id, address (kAudioDevicePropertyNominalSampleRate), rate), noErr);
        EXPECT_EQ (rate, 96000.0);
        EXPECT_EQ (halChannels (id, kAudioObjectPropertyScopeInput), device.inputChannels);
        EXPECT_EQ (halChannels (id, kAudioObjectPropertyScopeOutput), device.outputChannels);
        EXPECT_EQ (hasControl (id, kAudioDevicePropertyVolumeScalar), device.volumeAndMute);
        EXPECT_EQ (hasControl (id, kAudioDevicePropertyMute), device.volumeAndMute);

        UInt32 value = 0;
        EXPECT_EQ (plugInProperty (own, kAudioDevicePropertySafetyOffset, value), noErr);
        EXPECT_EQ (value, 16u);
        EXPECT_EQ (plugInProperty (own, kAudioDevicePropertyZeroTimeStampPeriod, value), noErr);
        // In frames, about 171 ms at 96 kHz, and the same 16384 that the IO tests count as one
        // lap.
        EXPECT_EQ (value, 16384u);

        const auto icon = iconPath (own);
        if (device.icon == nullptr)
            EXPECT_EQ (icon, "");
        else
        {
            // If the path had no slash, `rfind` would return npos, and npos + 1 wraps to 0, so the
            // whole text would be compared.
            EXPECT_EQ (icon.substr (icon.rfind ('/') + 1), device.icon);
            EXPECT_TRUE (isIconFile (icon)) << icon;
        }

        // Every stream offers one format: 96 kHz, 32-bit float, packed.
        for (auto stream : plugInArray<AudioObjectID> (own, kAudioDevicePropertyStreams))
        {
            const auto formats = plugInArray<AudioStreamRangedDescription> (stream, kAudioStreamPropertyAvailablePhysicalFormats);
            // An assertion rather than an expectation, since `formats[0]` is read next.
            ASSERT_EQ (formats.size(), 1u);
            const auto& f = formats[0].mFormat;
            EXPECT_EQ (f.mSampleRate, 96000.0);
            EXPECT_EQ (formats[0].mSampleRateRange.mMinimum, 96000.0);
            EXPECT_EQ (formats[0].mSampleRateRange.mMaximum, 96000.0);
            EXPECT_EQ (f.mFormatID, (UInt32) kAudioFormatLinearPCM);
            EXPECT_EQ (f.mFormatFlags, (UInt32) (kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked));
            EXPECT_EQ (f.mBitsPerChannel, 32u);
            EXPECT_EQ (f.mFramesPerPacket, 1u);
            // Packed 32-bit samples take 4 bytes per channel, so a stereo frame is 8 bytes. With
            // one frame to a packet, the packet has the same size.
            EXPECT_EQ (f.mBytesPerFrame, 4 * f.mChannelsPerFrame);
            EXPECT_EQ (f.mBytesPerPacket, f.mBytesPerFrame);
        }
    }
}

TEST_F (PlugInStartUp, TheFactoryHandsOutOneDriverAndReplacesItsInitializeOnce)
{
    // RTLD_NOLOAD gives a handle only if the module is already in the process, so the test talks
    // to the very copy the server loaded. The handle still counts as a reference, which `dlclose`
    // gives back at the end.
    auto* module = dlopen (OLVEX_PLUGIN_BUNDLE "/Contents/MacOS/OlvexMixScreen", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE (module, nullptr) << "the server loaded it";
    using Factory = void* (*) (CFAllocatorRef, CFUUIDRef);
    auto factory = reinterpret_cast<Factory> (dlsym (module, "OlvexMixScreenEntryPoint"));
    ASSERT_NE (factory, nullptr);

    auto loaded = driver();
    // Taken before the factory is called again, so that a second replacement of the entry would
    // show as a difference.
    const auto initialize = (*loaded)->Initialize;
    EXPECT_EQ (factory (kCFAllocatorDefault, kAudioServerPlugInTypeUUID), (void*) loaded);
    EXPECT_EQ (factory (kCFAllocatorDefault, kAudioServerPlugInTypeUUID), (void*) loaded);
    EXPECT_EQ ((*loaded)->Initialize, initialize) << "swapped once: the saved entry stays the framework's";
    // The factory answers to the plug-in type only. The driver interface is a different UUID, and
    // asking the factory for it must yield null.
    EXPECT_EQ (factory (kCFAllocatorDefault, kAudioServerPlugInDriverInterfaceUUID), nullptr);
    EXPECT_EQ (plugInArray<AudioObjectID> (kAudioObjectPlugInObject, kAudioPlugInPropertyDeviceList).size(), everyDevice().size())
        << "the devices were created by one initialisation";
    dlclose (module);
}

TEST_F (PlugInStartUp, TheSimulatedAudioSystemsTableDescribesThePlugInsDevicesAsPublished)
{
    // This test compares the table with `kCatalogue`, not with the running plug-in. The tests
    // above tie the catalogue to the plug-in, so the two together keep the table true.
    std::ifstream in (OLVEX_SIM_AUDIO_TABLES "/plugin-devices.plist", std::ios::binary);
    const std::string text ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    auto data = CFDataCreate (kCFAllocatorDefault, (const UInt8*) text.data(), (CFIndex) text.size());
    auto table = (CFArrayRef) CFPropertyListCreateWithData (kCFAllocatorDefault, data, kCFPropertyListImmutable, nullptr, nullptr);
    CFRelease (data);
    ASSERT_NE (table, nullptr);

    // The dictionaries are borrowed from `table` and not retained, so the table may be released
    // only after the last lookup.
    std::map<std::string, CFDictionaryRef> byUID;
    for (CFIndex i = 0; i < CFArrayGetCount (table); ++i)
    {
        auto entry = (CFDictionaryRef) CFArrayGetValueAtIndex (table, i);
        byUID[cfText ((CFStringRef) CFDictionaryGetValue (entry, CFSTR ("uid")))] = entry;
    }
    // Adds up the channel counts listed under a key: an array of 2 and 2 gives 4. A missing key
    // gives 0, which is what the catalogue states for a direction without streams.
    auto channels = [] (CFDictionaryRef entry, CFStringRef key)
    {
        SInt32 total = 0, n = 0;
        if (auto streams = (CFArrayRef) CFDictionaryGetValue (entry, key))
            for (CFIndex s = 0; s < CFArrayGetCount (streams); ++s)
                if (CFNumberGetValue ((CFNumberRef) CFArrayGetValueAtIndex (streams, s), kCFNumberSInt32Type, &n))
                    total += n;
        return (UInt32) total;
    };
    for (auto& device : kCatalogue)
    {
        SCOPED_TRACE (device.uid);
        // Checked before the subscript below, which would otherwise insert a null entry for an
        // unknown UID and pass it on to CoreFoundation.
        ASSERT_TRUE (byUID.count (device.uid));
        auto entry = byUID[device.uid];
        EXPECT_EQ (cfText ((CFStringRef) CFDictionaryGetValue (entry, CFSTR ("name"))), device.name);
        EXPECT_EQ (cfText ((CFStringRef) CFDictionaryGetValue (entry, CFSTR ("modelUID"))), "OlvexMixScreen_ASP_ModelUID");
        EXPECT_EQ (channels (entry, CFSTR ("inputStreams")), device.inputChannels);
        EXPECT_EQ (channels (entry, CFSTR ("outputStreams")), device.outputChannels);
        // Only the presence of the key counts here; its value isn't looked at.
        EXPECT_EQ (CFDictionaryContainsKey (entry, CFSTR ("outputVolume")), (Boolean) device.volumeAndMute);
    }
    CFRelease (table);
}

TEST (PlugInStartRate, IsTheOneSupportedRateWhateverTheHostStored)
{
    struct Case
    {
        const char* what;
        CFPropertyListRef stored;
    };
    // Nothing stored, another rate, the right rate, and the right digits in the wrong type: all
    // four must end at 96000.
    const Case cases[] = {
        { "nothing", nullptr },
        { "48000", number (48000) },
        { "96000", number (96000) },
        { "a text", CFSTR ("96000") },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        casim::reset();
        // Has to stand between the reset and the load, because the stored value must be in place
        // when the plug-in starts up and chooses its rate.
        casim::setPlugInStorage ("AggregateSR", c.stored);
        // Created before the load so that it catches the messages written during start-up.
        olvex::oslog::Capture log;
        std::string error;
        ASSERT_TRUE (casim::loadPlugIn (OLVEX_PLUGIN_BUNDLE, &error)) << error;
        EXPECT_TRUE (log.contains ("Creating devices with sample rate: 96000"));
        const auto messages = log.messages();
        // `rfind` with position 0 can match only at the very start, so this counts messages with
        // that prefix. Exactly one is expected, even when nothing was stored.
        EXPECT_EQ (std::count_if (messages.begin(), messages.end(),
                                  [] (auto& m) { return m.rfind ("GetInitialSampleRate CopyFromStorage: 0, ", 0) == 0; }),
                   1);
        for (auto uid : { "OlvexMixScreen_Chat_Out_UID", "OlvexMixScreen_Mixer_UID" })
        {
            Float64 rate = 0;
            EXPECT_EQ (get (casim::deviceForUID (uid), address (kAudioDevicePropertyNominalSampleRate), rate), noErr);
            EXPECT_EQ (rate, 96000.0) << uid;
        }
        // CFRelease must not be given null, which is what the first case holds. Releasing the
        // constant string of the last case does no harm.
        if (c.stored != nullptr)
            CFRelease (c.stored);
    }
    // The loop resets only before each case, so the last one is cleared here for whichever test
    // runs next.
    casim::reset();
}
