/*
 * Runs the Mix device class against a simulated device on a simulated bus, without starting its
 * poll thread. The handshake tests set the simulator's options or scripted replies before opening,
 * since the serial, firmware text and connection state are settled while the device opens. The
 * MixTable tests open and initialize first, then call single poll passes on the test thread and
 * compare what the simulator received with what the parameter table reports. Each test builds its
 * own rig, so no device state passes from one test to the next.
 */
#include "MixTestSupport.h"

#include "devices/OlvexMixHidDevice.h"
#include "usb/UsbDeviceFactory.h"

#include <gtest/gtest.h>

using namespace olvex;
using olvex::test::MixOnBus;

namespace
{
// Overwrites the start of the info serial with the given bytes and leaves the rest at the option's
// default. std::copy checks no bounds, so the list must fit in infoSerial.
sim::SimMix::Options withInfoSerial (const char* usbSerial, std::initializer_list<uint8_t> infoSerial)
{
    sim::SimMix::Options o;
    o.serial = usbSerial;
    o.useInfoSerial = true;
    std::copy (infoSerial.begin(), infoSerial.end(), o.infoSerial.begin());
    return o;
}
} // namespace

//==============================================================================
TEST (MixHandshake, ReadsTheThreeInfoPacketsAndSelectsTheAlternateSetting)
{
    sim::SimMix::Options o;
    o.screen = true;
    o.splashVersion = 7;
    MixOnBus rig (o);
    auto& mix = rig.open();

    ASSERT_FALSE (mix.connectionFailed) << mix.lastErrorText;
    EXPECT_EQ (mix.usbDeviceId, UsbDeviceId::MixScreen);
    EXPECT_EQ (mix.getFirmwareString(), "1.2.5 BUILD 84");
    EXPECT_EQ (mix.getFirmwareBuild(), 84);
    EXPECT_EQ (mix.getSplashAnimationVersion(), 7);
    EXPECT_FALSE (mix.firmwareUpdateRequestedByDevice());
    EXPECT_EQ (rig.mix->claimedInterface(), 0);
    EXPECT_EQ (rig.mix->alternateSetting (0), 1);
    // The timeout is checked after opening because that is the value later transfers run with.
    EXPECT_EQ (mix.transferTimeoutMs, 500u);
    const auto written = rig.mix->written();
    ASSERT_EQ (written.size(), 2u);
    // The order counts: the reset word goes first and the info request second. The three info
    // packets all answer that one request, so no further write is expected.
    EXPECT_EQ (written[0], sim::words ({ 0x00000000u }));
    EXPECT_EQ (written[1], sim::words ({ 0x01000000u }));
    EXPECT_FALSE (mix.isThreadRunning()) << "the registry starts the thread";
}

TEST (MixHandshake, AWrongPacketHeaderOrAMissingPacketFailsTheDeviceWithTheStepText)
{
    {
        sim::SimMix::Options o;
        // Just the second of the three headers is altered. The error text must then name packet 1,
        // counting from 0, together with the header it found and the packet's size.
        o.infoHeaders[1] = 0x02000000;
        MixOnBus rig (o);
        auto& mix = rig.open();
        EXPECT_TRUE (mix.connectionFailed);
        EXPECT_EQ (mix.lastErrorText, "app info read failed: info packet 1 header 0x2000000 (64 bytes), err 0");
    }
    {
        MixOnBus rig;
        // Scripts are used up one per command, in order. The empty one for the reset is needed so
        // that the timeout lands on the info request.
        rig.mix->script ({});                                                  // the reset
        rig.mix->script ({ sim::SimReply::fail (usb::usbErrorTimeout) });      // the info request
        auto& mix = rig.open();
        EXPECT_TRUE (mix.connectionFailed);
        EXPECT_EQ (mix.lastErrorText, "app info read failed: CMD_INFO_GET write, err 0");
    }
}

TEST (MixHandshake, OnlyASafeAsciiInfoSerialReplacesThePlaceholder)
{
    struct Case
    {
        const char* usbSerial;
        std::initializer_list<uint8_t> info;
        const char* expected;
    };
    const Case cases[] = {
        { "####", { 'M', 'X', '0', '4', '2' }, "MX042" },
        { "####", { 'R', 0x90, 'X' }, "####" },            // a byte of 128 or more
        { "####", {}, "####" },                            // empty: never an empty key
        { "####", { '.', '.', '/', 'e', 't', 'c' }, "####" }, // a path
        { "####", { 'A', '\n', 'B' }, "####" },            // a forged log line
        { "USB42", { 'O', 'T', 'H', 'E', 'R' }, "USB42" }, // only the placeholder is replaced
    };
    for (const auto& c : cases)
    {
        // The choice between USB serial and info serial is made during open, so each case needs a
        // fresh device.
        MixOnBus rig (withInfoSerial (c.usbSerial, c.info));
        auto& mix = rig.open();
        EXPECT_FALSE (mix.connectionFailed);
        EXPECT_EQ (mix.getSerialNumber(), c.expected) << c.usbSerial;
        // Both getters must agree, whichever serial was chosen.
        EXPECT_EQ (mix.getDeviceSerialNumber(), c.expected);
    }
}

TEST (MixHandshake, AFlashRequestIsRecordedNotFlashedOnTheCallingThread)
{
    sim::SimMix::Options o;
    o.updateRequired = true;
    MixOnBus rig (o);
    auto& mix = rig.open();

    EXPECT_FALSE (mix.connectionFailed);
    EXPECT_TRUE (mix.firmwareUpdateRequestedByDevice());
    // Opening has returned and no firmware chunk has reached the device: the request shows up as a
    // flag, and starting the upload is left to the caller.
    EXPECT_EQ (rig.mix->upload (sim::SimMix::Scheme::firmware).chunks, 0);
    EXPECT_EQ (mix.getPreFlashDelayMs(), 8000);
    EXPECT_EQ (mix.getPostFlashDelayMs(), 3000);
}

TEST (MixHandshake, FactoryMakesTheFourPersonalities)
{
    // Without this the factory has no constructors for the Mix ids and create would have nothing
    // to build.
    OlvexMixWinUsbDevice::registerWithFactory();
    for (bool screen : { false, true })
        for (bool flash : { false, true })
        {
            sim::SimMix::Options o;
            o.screen = screen;
            o.flashMode = flash;
            MixOnBus rig (o);
            // The simulator derives its id from the two flags, so the four combinations ask for
            // Mix, MixScreen, MixHid and MixScreenHid.
            auto made = UsbDeviceFactory::create (rig.mix->personality(), rig.mix->devicePath(), o.serial, nullptr);
            ASSERT_NE (made, nullptr);
            EXPECT_FALSE (made->connectionFailed) << made->lastErrorText;
            EXPECT_EQ (made->usbDeviceId, rig.mix->personality());
            if (flash)
            {
                // In flash mode the factory must return the HID class, otherwise the one that
                // offers the parameter table interface. The casts tell them apart, as create
                // returns a common base.
                auto* hid = dynamic_cast<OlvexMixHidDevice*> (made.get());
                ASSERT_NE (hid, nullptr);
                EXPECT_EQ (hid->outputReportLength, 1024);
                EXPECT_EQ (hid->getSerialNumber(), juce::String (o.serial));
            }
            else
            {
                EXPECT_NE (dynamic_cast<IRegistryMixDevice*> (made.get()), nullptr);
            }
        }
    // The registrations are global and outlive the test, so each id is given an empty constructor
    // again.
    for (auto id : { UsbDeviceId::Mix, UsbDeviceId::MixScreen, UsbDeviceId::MixHid, UsbDeviceId::MixScreenHid })
        UsbDeviceFactory::registerConstructor (id, {});
}

//==============================================================================
class MixTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The values must be in the simulator before initialize reads them. The counters and the
        // write log are cleared last, so a test sees just the traffic it causes itself.
        rig.mix->setDeviceValue (0x000, 80);
        rig.mix->setDeviceValue (0x201, 0x00FF00);
        rig.mix->setDeviceValue (0x701, 24);
        ASSERT_FALSE (rig.openAndInitialize().connectionFailed);
        rig.mix->clearCounts();
        rig.mix->clearWritten();
    }

    /** One pass of the poll loop on the calling thread. */
    void pass() { test::MixDeviceAccess::pollPass (*rig.device); }

    MixOnBus rig;
};

TEST_F (MixTable, InitializeReadsElevenRowsAtTheirAddresses)
{
    auto& mix = *rig.device;
    EXPECT_EQ (mix.getParameter (0x000u), 80u);
    EXPECT_EQ (mix.getScreenBrightness(), 80u);
    EXPECT_EQ (mix.getParameter (OlvexMixParameters::LightingWord3), 0x00FF00u);
    EXPECT_EQ (mix.getParameter (OlvexMixParameters::ButtonLedBrightness), 24u);
    // ButtonLedBrightness and the plain address 0x701 reach the same row.
    EXPECT_EQ (mix.getParameter (0x701u), 24u);

    // The rows were read in key order from their addresses.
    rig.mix->clearCounts();
    mix.initialize();
    // The addresses sort by their low byte first and then by the next one, which is why 0x400
    // comes before 0x001. A count of 1 means that a repeated initialize asks for each row again,
    // and just once.
    for (unsigned address : { 0x000u, 0x100u, 0x400u, 0x001u, 0x101u, 0x201u, 0x301u, 0x401u, 0x501u, 0x601u, 0x701u })
        EXPECT_EQ (rig.mix->getCount (address), 1) << std::hex << address;
}

TEST_F (MixTable, AnAddressWithoutARowReadsZeroAndWritesNothing)
{
    auto& mix = *rig.device;
    EXPECT_EQ (mix.getParameter (0x800u), 0u);
    // Setting an unknown address must not create a row: nothing is sent, and the later read still
    // gives 0.
    mix.setParameter (0x800u, 5u);
    pass();
    EXPECT_TRUE (rig.mix->parameterWrites().empty());
    EXPECT_EQ (mix.getParameter (0x800u), 0u);
}

TEST_F (MixTable, PendingRowsGoOutOncePerPassInKeyOrderWithTheLastValue)
{
    auto& mix = *rig.device;
    mix.setParameter (OlvexMixParameters::ButtonLedBrightness, 10);
    mix.setParameter (0x001u, 0xFF0000u);
    // The second value replaces the first while the row waits, so one write with 12 goes out and
    // 10 is never sent.
    mix.setParameter (OlvexMixParameters::ButtonLedBrightness, 12);
    pass();
    using Write = std::pair<uint32_t, uint32_t>;
    EXPECT_EQ (rig.mix->parameterWrites(), (std::vector<Write> { { 0x001, 0xFF0000 }, { 0x701, 12 } }));
    // Two little-endian words: 0x04000001, the set command with address 0x001 in its low bits,
    // then the value 0x00FF0000.
    EXPECT_EQ (rig.mix->written().front(), (sim::Bytes { 0x01, 0x00, 0x00, 0x04, 0x00, 0x00, 0xFF, 0x00 }));

    rig.mix->clearCounts();
    pass();
    EXPECT_TRUE (rig.mix->parameterWrites().empty()) << "written rows are no longer pending";
}

TEST_F (MixTable, AFailedWriteKeepsItsRowAndTheLaterOnesPending)
{
    auto& mix = *rig.device;
    // The three words live at 0x001, 0x101 and 0x201, so the failure hits the middle one. The
    // first write is done, the second fails and the third is not tried.
    rig.mix->failSetsFor (0x101);
    mix.setParameter (OlvexMixParameters::LightingWord1, 1);
    mix.setParameter (OlvexMixParameters::LightingWord2, 2);
    mix.setParameter (OlvexMixParameters::LightingWord3, 3);
    pass();
    using Write = std::pair<uint32_t, uint32_t>;
    EXPECT_EQ (rig.mix->parameterWrites(), (std::vector<Write> { { 0x001, 1 } }));
    EXPECT_EQ (rig.mix->polls(), 0) << "a failed write ends the pass";

    rig.mix->failSetsFor (0x101, false);
    rig.mix->clearCounts();
    pass();
    // The row at 0x001 is not sent again, because its write succeeded in the earlier pass.
    EXPECT_EQ (rig.mix->parameterWrites(), (std::vector<Write> { { 0x101, 2 }, { 0x201, 3 } }));
}

TEST_F (MixTable, TwoFailedReadsStopTheLoadUntilTheNextInitialize)
{
    auto& mix = *rig.device;
    rig.mix->emptyGets (true);
    mix.initialize();
    int asked = 0;
    // These are the first four addresses in load order. Their counts add up to 2, so the load gave
    // up after two unanswered requests instead of waiting for each remaining row.
    for (unsigned address : { 0x000u, 0x100u, 0x400u, 0x001u })
        asked += rig.mix->getCount (address);
    EXPECT_EQ (asked, 2);
    // The 80 loaded by SetUp is gone: a failed load leaves 0, not the earlier value.
    EXPECT_EQ (mix.getScreenBrightness(), 0u);

    rig.mix->emptyGets (false);
    mix.initialize();
    EXPECT_EQ (mix.getScreenBrightness(), 80u);
}

TEST_F (MixTable, InputStateFollowsThePollReply)
{
    auto& mix = *rig.device;
    // Each encoder is one signed byte of a shared word, so -1 travels as 0xFF and must not come
    // back as 255.
    rig.mix->turn (0, -1);
    rig.mix->turn (3, 5);
    rig.mix->setButton (4, true);
    rig.mix->setButton (10, true);
    pass();
    EXPECT_EQ (mix.getEncoderValue (0), -1) << "0xFF is sign-extended";
    EXPECT_EQ (mix.getEncoderValue (1), 0);
    EXPECT_EQ (mix.getEncoderValue (3), 5);
    EXPECT_EQ (mix.getButtonState (4), 1) << "bit 4 is read on either model";
    EXPECT_EQ (mix.getButtonState (10), 1);
    EXPECT_EQ (mix.getButtonState (3), 0);
    // The encoder word has four bytes, so index 4 is past its end and must read 0.
    EXPECT_EQ (mix.getEncoderValue (4), 0);
    EXPECT_EQ (mix.getButtonState (11), 0);

    // A reply under another header changes nothing.
    rig.mix->pollReplyHeader (0x07000000);
    rig.mix->turn (0, 2);
    pass();
    // Had the reply been accepted, encoder 0 would now read 2.
    EXPECT_EQ (mix.getEncoderValue (0), -1);
}
