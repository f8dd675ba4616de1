// The texts a process and the plug-in's host exchange through the host's metadata: what one side
// writes the other reads back unchanged, and what no side wrote (a tool's typo, a torn value) is
// refused rather than half read.
#include "../../../../platform/CoreAudio/src/pipewire/PlugInControl.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace control = casim::detail::pw::control;

// Each value goes through encode and then decode into a fresh object. Requests and replies are
// compared field by field, so a failure names the field; the description is compared whole through
// its own equality.
TEST (PlugInControl, RequestsRepliesAndDescriptionsComeBackAsTheyWereWritten)
{
    // The second request holds the awkward content: the largest serial an unsigned 64-bit number
    // can carry, a UID that itself contains the slash that stands between UID and selector, and a
    // value of several lines. A decoder that split at the first slash or stopped at the first line
    // break would fail here.
    const control::Request requests[] = {
        { 1, false, "OlvexMixAndMixScreen_Control_Device_UID", 'ovnk', {} },
        { 18446744073709551615u, true, "Audio:Engine/with/slashes:1,2", 'ovmm', "<plist version=\"1.0\">\n<string>mix</string>\n</plist>" },
    };
    for (const auto& r : requests)
    {
        // Declared inside the loop, so no field left from the previous request can make a
        // comparison pass.
        control::Request back;
        ASSERT_TRUE (control::decode (control::encode (r), back)) << control::encode (r);
        EXPECT_EQ (back.serial, r.serial);
        EXPECT_EQ (back.set, r.set);
        EXPECT_EQ (back.uid, r.uid);
        EXPECT_EQ (back.selector, r.selector);
        EXPECT_EQ (back.value, r.value);
    }

    // The three replies cover a value with success, an error without a value, and a negative
    // status, whose sign has to survive the text form.
    for (const control::Reply& r : { control::Reply { 7, kAudioHardwareNoError, "<plist>\n<dict/>\n</plist>" },
                                     control::Reply { 8, kAudioHardwareUnknownPropertyError, {} },
                                     control::Reply { 9, -10851, {} } })
    {
        control::Reply back;
        ASSERT_TRUE (control::decode (control::encode (r), back)) << control::encode (r);
        EXPECT_EQ (back.serial, r.serial);
        EXPECT_EQ (back.status, r.status);
        EXPECT_EQ (back.value, r.value);
    }

    control::DeviceDescription d;
    d.uid = "OlvexMixScreen_Mixer_UID";
    // The description's text is made of key=value lines, so a line break, a backslash or an equals
    // sign inside a value would break the parsing unless encode and decode agree on how to carry
    // them.
    d.name = "A name\nwith a line break, a back\\slash and an = sign";
    d.manufacturer = "Marrowfield Works Ltd";
    d.modelUID = "OlvexMixScreen_ASP_ModelUID";
    d.transportType = kAudioDeviceTransportTypeVirtual;
    d.hidden = true;
    d.canBeDefaultSystem = false;
    d.sampleRate = 96000.0;
    d.inputChannels = 24;
    d.outputChannels = 12;
    d.outputVolume = d.outputMute = true;
    d.customProperties = { { 'ovmm', kAudioServerPlugInCustomPropertyDataTypeCFString, true },
                           { 'ovnk', kAudioServerPlugInCustomPropertyDataTypeCFPropertyList, false } };
    control::DeviceDescription back;
    ASSERT_TRUE (control::decode (control::encode (d), back));
    EXPECT_EQ (back, d);

    // A host of an earlier build says nothing of settable: the plug-in decides at the write.
    ASSERT_TRUE (control::decode ("uid=A\ncustom=1870097773:1886155636", back));
    // The same object still holds the two custom properties decoded above, so a size of one also
    // shows that decode replaces the list instead of adding to it. The check is an ASSERT because
    // the next line indexes the list.
    ASSERT_EQ (back.customProperties.size(), 1u);
    EXPECT_TRUE (back.customProperties[0].settable);
}

TEST (PlugInControl, TextsNoSideWroteAreRefused)
{
    control::Request request;
    // Each text breaks one rule of the request form. For example, "12 get A/ovm" has a selector of
    // three characters, "12 get /ovmm" has an empty UID, "12 set A/ovmm\n" has no value after its
    // line break, and the 21-digit serial is beyond the 20 digits of the largest 64-bit number.
    for (const char* text : { "", "12", "12 get", "x get A/ovmm", "-1 get A/ovmm", "12 put A/ovmm", "12 get A/ovm", "12 get /ovmm",
                              "12 get A", "12 set A/ovmm", "12 set A/ovmm\n", "123456789012345678901 get A/ovmm" })
        EXPECT_FALSE (control::decode (text, request)) << '"' << text << '"';

    control::Reply reply;
    // A status must be a number to its last character: "12 0x" is refused although it begins with
    // a valid zero.
    for (const char* text : { "", "12", "12 ", "x 0", "12 0x", "12 zero\n<plist/>" })
        EXPECT_FALSE (control::decode (text, reply)) << '"' << text << '"';

    control::DeviceDescription device;
    // A description needs a uid, a flag has to be a number rather than "yes", and a third part of
    // custom, when its colon is there, must be a valid flag: both "1:1:2" and "1:1:" are refused.
    for (const char* text : { "", "name=no uid", "uid=A\nhidden=yes", "uid=A\ncustom=1", "uid=A\ncustom=x:1", "uid=A\ncustom=1:1:2", "uid=A\ncustom=1:1:", "uid=A\nno equals sign" })
        EXPECT_FALSE (control::decode (text, device)) << '"' << text << '"';

    std::string digest;
    for (const char* text : { "", "12", "12 ", "x 0123abcd", "-1 0123abcd" })
        EXPECT_FALSE (control::decodeState (text, digest)) << '"' << text << '"';
}

TEST (PlugInControl, TheHostsStateDigestTellsAClientThatMissedAWrite)
{
    const std::map<std::string, std::string> held { { "A", "uid=A\nhidden=1" }, { "B", "uid=B\nhidden=0" } };
    const std::string list = "A\nB\n";
    const auto digest = control::stateDigest (held, list);
    std::string back;
    // The state text carries a serial in front of the digest, but decodeState hands back only the
    // digest, which is what gets compared.
    ASSERT_TRUE (control::decodeState (control::encodeState (18446744073709551615u, digest), back));
    EXPECT_EQ (back, digest);
    EXPECT_EQ (control::stateDigest (held, list), digest) << "the same state, the same digest";

    // What a client holds when one write of the host's did not reach it.
    auto shown = held, gone = held;
    shown["A"] = "uid=A\nhidden=0";
    gone.erase ("B");
    // Each pair differs from the host's state in one respect: a stale description of A, a missing
    // description of B, or a list without B while both descriptions are held. The digest therefore
    // has to cover the descriptions and the list.
    for (const auto& [descriptions, listed] : { std::pair { shown, list }, std::pair { gone, list }, std::pair { held, std::string ("A\n") } })
        EXPECT_NE (control::stateDigest (descriptions, listed), digest) << descriptions.size() << " descriptions, list \"" << listed << '"';
}

TEST (PlugInControl, PropertyListsCrossAsTheirXmlText)
{
    auto* value = CFStringCreateWithCString (nullptr, "mixScreen", kCFStringEncodingUTF8);
    const auto text = control::propertyListText (value);
    CFRelease (value);
    // The caller owns the returned object and releases it below, after its characters were copied
    // into the buffer.
    auto* back = (CFStringRef) control::propertyListFromText (text);
    ASSERT_NE (back, nullptr);
    char buffer[32] = {};
    CFStringGetCString (back, buffer, sizeof (buffer), kCFStringEncodingUTF8);
    CFRelease (back);
    EXPECT_STREQ (buffer, "mixScreen");

    // Text cut off in the middle of an element gives null rather than a partial value, and so does
    // empty text. In the other direction a null value becomes empty text.
    EXPECT_EQ (control::propertyListFromText ("<plist version=\"1.0\"><string>torn"), nullptr);
    EXPECT_EQ (control::propertyListFromText (""), nullptr);
    EXPECT_EQ (control::propertyListText (nullptr), "");
}
