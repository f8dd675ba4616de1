/*
 * Exercises the CreateFile, ReadFile and WriteFile emulation, and the HidDevice class built on it,
 * against a simulated USB bus. A test plugs a device, opens it by a path built from the same
 * identity, queues or scripts its input, then writes a command and reads the answer. Reads that
 * may have to wait run on a worker thread while the test advances a manual clock. Errors come back
 * through winLastError, and the last command written on a handle decides which reports a later
 * read accepts.
 */
#include "UsbTestHelpers.h"
#include "sim/usb/SimUsbBus.h"
#include "usb/DevicePath.h"
#include "usb/DeviceReportLines.h"
#include "usb/HidDevice.h"

#include <gtest/gtest.h>

using namespace olvex;
using sim::Bytes;
using sim::SimReply;
using sim::SimUsbDevice;

namespace
{
constexpr uint8_t headsetReportId = 20;

/** An input report as a numbered-report device sends it: id, the reply word, a marker byte. */
Bytes report (uint32_t word, uint8_t marker = 0, size_t length = 65)
{
    Bytes r (length, 0);
    r[0] = headsetReportId;
    // Low byte first, so the word's top byte, which the pairing rules look at, lands in r[4]:
    // 0x02000000 gives 20, 0, 0, 0, 2. The length must therefore be at least 5.
    for (int i = 0; i < 4; ++i)
        r[(size_t) (1 + i)] = (uint8_t) (word >> (8 * i));
    if (length > 5)
        r[5] = marker;
    return r;
}

/** An output report: id, then the command word. */
std::vector<unsigned char> commandReport (uint32_t word, uint8_t id = headsetReportId, size_t length = 65)
{
    std::vector<unsigned char> r (length, 0);
    r[0] = id;
    for (int i = 0; i < 4; ++i)
        r[(size_t) (1 + i)] = (unsigned char) (word >> (8 * i));
    return r;
}

class HidTransportTest : public ::testing::Test
{
protected:
    // Runs before the members are destroyed, so the handles close while the bus still exists. The
    // device-info flag and list are globals, and resetting them keeps one test's output out of the
    // next.
    void TearDown() override
    {
        for (auto h : handles)
            CloseHandle (h);
        outputDeviceInfo = false;
        deviceInfoOutputItems.take();
    }

    std::shared_ptr<SimUsbDevice> plug (uint16_t product, const std::string& serial)
    {
        SimUsbDevice::Identity id;
        id.productId = product;
        id.bcdDevice = 0x0100;
        id.serial = serial;
        id.hid = true;
        return bus.plug (id);
    }

    static juce::String path (UsbDeviceId id, uint16_t product, const std::string& serial)
    {
        return usb::makeDevicePath (id, serial, usb::makerVendorId, product, 0x0100);
    }

    HANDLE openHandle (UsbDeviceId id, uint16_t product, const std::string& serial)
    {
        auto h = CreateFile (path (id, product, serial).toWideCharPointer());
        if (h != INVALID_HANDLE_VALUE)
            handles.push_back (h);
        return h;
    }

    // Looks behind the opaque handle at its transfer state. The cast is valid only for an open
    // handle from a successful CreateFile.
    static HidHandle& state (HANDLE h) { return *static_cast<HidHandle*> (h); }

    /** ReadFile of n bytes, crossing its waits on the clock; returns the clock time it took. */
    juce::int64 read (HANDLE h, unsigned char* buffer, uint32_t n, uint32_t* got, int* error)
    {
        // winLastError is copied on the worker thread straight after ReadFile, so the value
        // belongs to this call even if it is kept per thread.
        return test::crossOnClock (clock, [&] {
            ReadFile (h, buffer, n, got);
            *error = winLastError;
        });
    }

    sim::SimUsbBus bus;
    test::ManualClock clock;
    std::vector<HANDLE> handles;
};
} // namespace

TEST_F (HidTransportTest, OpenFailuresAreRecorded)
{
    EXPECT_EQ (CreateFile (L"not a path"), INVALID_HANDLE_VALUE);
    EXPECT_EQ (winLastError, 2);

    outputDeviceInfo = true;
    HidDevice absent (path (UsbDeviceId::Dongle, 0x8010, "0000001"), "0000001", UsbDeviceId::Dongle, nullptr, 20, 64);
    EXPECT_TRUE (absent.connectionFailed);
    EXPECT_EQ (absent.lastErrorText, "CreateFile error 2");
    EXPECT_EQ (absent.usbRead(), 5);
    EXPECT_FALSE (absent.usbWrite());
    const auto lines = deviceInfoOutputItems.take();
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (lines[0], "SN:0000001 Error: HidDevice CreateFile: 2");

    auto notHid = plug (0x0004, "0000002");
    EXPECT_EQ (openHandle (UsbDeviceId::MixHid, 0x0004, "0000003"), INVALID_HANDLE_VALUE) << "wrong serial";
}

TEST_F (HidTransportTest, DrainsStaleInputBeforeEachCommand)
{
    auto headset = plug (0x0010, "0000001");
    // Each write triggers this answer after a delay of 30. It has the same top byte as the stale
    // report, so pairing alone could not tell them apart; the markers 0x77 and 0x11 do.
    headset->setResponder ([] (const Bytes& out) {
        return std::vector<SimReply> { SimReply::bytes (report (0x02000000, 0x77), 30) };
    });
    auto h = openHandle (UsbDeviceId::Headset, 0x0010, "0000001");
    ASSERT_NE (h, INVALID_HANDLE_VALUE);

    // A report that would answer the command, left over from earlier traffic.
    headset->pushInput (report (0x02000000, 0x11));
    auto command = commandReport (0x01000000);
    ASSERT_TRUE (WriteFile (h, command.data(), 65));
    EXPECT_EQ (winLastError, 0);
    EXPECT_EQ (headset->written().at (0).size(), 65u) << "report id 20 goes on the wire";

    unsigned char buffer[65];
    uint32_t got = 0;
    int error = -1;
    read (h, buffer, 65, &got, &error);
    EXPECT_EQ (error, 0);
    EXPECT_EQ (got, 65u);
    EXPECT_EQ (buffer[5], 0x77) << "the stale report was drained, the late answer taken";
}

TEST_F (HidTransportTest, RepliesArePairedWithTheirCommand)
{
    struct Case { uint32_t command; uint8_t replyTop; bool accepted; };
    // The reply's top byte is judged against the whole command word: 0x01000001 takes 0x02, but
    // 0x01000002 refuses it and takes 0x80. Command 0x07 wants 0x08 rather than an echo, 0xF8
    // wants its own byte back, and 0x05 takes even 0x33.
    const Case cases[] = {
        { 0x01000002, 0x02, false }, { 0x01000002, 0x80, true }, { 0x01000001, 0x02, true },
        { 0x01000000, 0x80, false }, { 0xF8000000, 0xF8, true }, { 0xF8000000, 0x02, false },
        { 0x07000000, 0x08, true },  { 0x07000000, 0x07, false }, { 0x05000000, 0x33, true },
    };
    auto headset = plug (0x0010, "0000001");
    auto h = openHandle (UsbDeviceId::Headset, 0x0010, "0000001");
    ASSERT_NE (h, INVALID_HANDLE_VALUE);

    for (auto& c : cases)
    {
        // A scripted reply is released by the next write, so it survives the drain that precedes
        // the command, unlike a report queued with pushInput. Casting before the shift keeps 0x80
        // << 24 out of the sign bit of an int.
        headset->script ({ SimReply::bytes (report ((uint32_t) c.replyTop << 24)) });
        auto command = commandReport (c.command);
        ASSERT_TRUE (WriteFile (h, command.data(), 65));
        // Counted after the write, so that reads made while draining do not enter the difference.
        const int readsBefore = headset->inAttempts();
        unsigned char buffer[65];
        uint32_t got = 0;
        int error = -1;
        const auto took = read (h, buffer, 65, &got, &error);
        EXPECT_EQ (state (h).lastTransferOk, c.accepted ? 1 : 0) << std::hex << c.command << " " << (int) c.replyTop;
        EXPECT_EQ (error, c.accepted ? 0 : 30);
        EXPECT_EQ (got, c.accepted ? 65u : 0u);
        EXPECT_EQ (headset->inAttempts() - readsBefore, c.accepted ? 1 : usb::hidReadAttempts);
        if (! c.accepted)
        {
            // The first attempt takes the unanswering reply at once; each other one waits out its time.
            EXPECT_GE (took, (usb::hidReadAttempts - 1) * usb::hidReadAttemptMs);
        }
    }
}

TEST_F (HidTransportTest, AStaleHeaderBeforeTheAnswerIsSkipped)
{
    auto dongle = plug (0x8010, "0000001");
    // Command 0x01000000 wants a reply with top byte 0x02. The 0x08 report arrives first, after
    // the drain, so the read has to discard it and keep waiting for the second, which comes later
    // with marker 2.
    dongle->script ({ SimReply::bytes (report (0x08000000, 1)), SimReply::bytes (report (0x02000000, 2), 100) });
    auto h = openHandle (UsbDeviceId::Dongle, 0x8010, "0000001");
    auto command = commandReport (0x01000000);
    ASSERT_TRUE (WriteFile (h, command.data(), 65));
    unsigned char buffer[65];
    uint32_t got = 0;
    int error = -1;
    read (h, buffer, 65, &got, &error);
    EXPECT_EQ (error, 0);
    EXPECT_EQ (buffer[5], 2);
}

TEST_F (HidTransportTest, SilentDeviceTimesOutCleanly)
{
    auto dongle = plug (0x8010, "0000001");
    HidDevice device (path (UsbDeviceId::Dongle, 0x8010, "0000001"), "0000001", UsbDeviceId::Dongle, nullptr, 20, 64);
    ASSERT_FALSE (device.connectionFailed);
    EXPECT_EQ (device.outputBuffer.size(), 65u);
    EXPECT_EQ (device.outputBuffer[0], 20);

    // outputReport starts after the id, so index 3 is the top byte of the little-endian command
    // word.
    device.outputReport[3] = 0x01; // command word 0x01000000
    EXPECT_TRUE (device.usbWrite());
    EXPECT_EQ (winLastError, winErrorIoPending) << "completed with an OVERLAPPED record";

    // A non-zero filler, so that finding 0 afterwards proves the failed read did overwrite the
    // buffer.
    device.inputReport[0] = 0xEE;
    int result = -1;
    const auto took = test::crossOnClock (clock, [&] { result = device.usbRead(); });
    EXPECT_EQ (result, 5);
    EXPECT_GE (took, 1000);
    EXPECT_EQ (device.inputReport[0], 0) << "the buffer holds the zeros of the last attempt";

    // The same object works again after a time-out. The marker at index 5 of the wire report shows
    // up at index 4, because inputReport has no id byte.
    dongle->script ({ SimReply::bytes (report (0x02000000, 9)) });
    EXPECT_TRUE (device.usbWrite());
    EXPECT_EQ (device.usbRead(), 0);
    EXPECT_EQ (device.inputReport[4], 9);
}

TEST_F (HidTransportTest, ReportSizesAndFlashMode)
{
    auto headset = plug (0x0010, "0000001");
    auto h = openHandle (UsbDeviceId::Headset, 0x0010, "0000001");
    unsigned char buffer[65];
    uint32_t got = 0;
    int error = -1;

    headset->pushInput (report (0x12345678));
    read (h, buffer, 65, &got, &error);
    EXPECT_EQ (got, 65u) << "before any write every report of the right size is accepted";

    headset->pushInput (report (0, 0, 40));
    read (h, buffer, 65, &got, &error);
    EXPECT_EQ (error, 30) << "short reports are discarded";

    headset->pushInput (report (0x02000000));
    read (h, buffer, 60, &got, &error);
    EXPECT_EQ (error, 30) << "a read of fewer than 64 bytes never succeeds";

    // An oversized write is cut to the report size of the handle: 2000 bytes become 65 here, and
    // the same buffer becomes 1025 on the flash handle below. Bytes 1 to 4 are zero, hence the
    // command word 0.
    std::vector<unsigned char> big (2000, 0);
    big[0] = headsetReportId;
    ASSERT_TRUE (WriteFile (h, big.data(), 2000));
    EXPECT_EQ (headset->written().back().size(), 65u);
    EXPECT_EQ (state (h).lastCommandWord, 0u);

    auto flash = plug (0x0004, "0000002");
    auto f = openHandle (UsbDeviceId::MixHid, 0x0004, "0000002");
    ASSERT_NE (f, INVALID_HANDLE_VALUE);
    big[0] = 0;
    ASSERT_TRUE (WriteFile (f, big.data(), 2000));
    EXPECT_EQ (state (f).lastTransferLength, 1025);
    EXPECT_EQ (flash->written().back().size(), 1024u) << "report id 0 is not sent";

    // The device sends 64 bytes without an id; the read puts a 0 in front, so the caller gets 65
    // bytes and the payload starts at index 1.
    Bytes noId (64, 0x5A);
    flash->pushInput (noId);
    read (f, buffer, 65, &got, &error);
    EXPECT_EQ (got, 65u);
    EXPECT_EQ (buffer[0], 0);
    EXPECT_EQ (buffer[1], 0x5A);
}

TEST_F (HidTransportTest, WriteFailuresAndRestartCommands)
{
    auto headset = plug (0x0010, "0000001");
    auto flash = plug (0x0007, "0000002");
    auto h = openHandle (UsbDeviceId::Headset, 0x0010, "0000001");
    auto f = openHandle (UsbDeviceId::MixScreenHid, 0x0007, "0000002");

    headset->script ({ SimReply::fail() });
    auto command = commandReport (0x05000000);
    EXPECT_FALSE (WriteFile (h, command.data(), 65));
    EXPECT_EQ (winLastError, 29);

    headset->script ({ SimReply::fail() });
    auto restart = commandReport (0xF8FFFFFF);
    EXPECT_TRUE (WriteFile (h, restart.data(), 65)) << "the device may drop a restart command";

    // A flash handle has its own restart command, with top byte 0x80. Its failed write counts as
    // success, while 0xF8 gets no such allowance there.
    flash->script ({ SimReply::fail() });
    auto flashRestart = commandReport (0x80FFFFFF, 0, 1025);
    EXPECT_TRUE (WriteFile (f, flashRestart.data(), 1025));
    flash->script ({ SimReply::fail() });
    EXPECT_FALSE (WriteFile (f, restart.data(), 65)) << "0xF8 restarts only a normal handle";

    headset->script ({ SimReply::vanish() });
    EXPECT_FALSE (WriteFile (h, command.data(), 65));
    EXPECT_FALSE (headset->isAttached());
}

TEST_F (HidTransportTest, InvalidHandlesAreIgnored)
{
    unsigned char buffer[65] = {};
    // The value 1 is neither null nor INVALID_HANDLE_VALUE, so checking for those two alone would
    // let it through to a dereference.
    const HANDLE invalid[] { (HANDLE) nullptr, (HANDLE) (intptr_t) 1, INVALID_HANDLE_VALUE };
    for (HANDLE h : invalid)
    {
        winLastError = 1234;
        ReadFile (h, buffer, 65);
        EXPECT_FALSE (WriteFile (h, buffer, 65));
        CloseHandle (h);
        EXPECT_EQ (winLastError, 1234);
    }

    plug (0x0010, "0000001");
    auto h = openHandle (UsbDeviceId::Headset, 0x0010, "0000001");
    uint32_t got = 99;
    // The handle is good but the buffer is null. The read fails with error 30 and clears the
    // count, so 99 does not survive as a false length.
    ReadFile (h, nullptr, 65, &got);
    EXPECT_EQ (winLastError, 30);
    EXPECT_EQ (got, 0u);
}
