/*
 * Exercises the simulated I2C bus from three sides: the return value and last error of a request,
 * the lines it leaves in the trace, and the frequency the tuner chip behind the bus ends up on.
 * Bus tests build their own BusFixture, so request numbers, events and trace start afresh, and
 * they drive the bus with single requests, with whole WriteI2C transactions or with TuneRadio. A
 * transaction runs from start through address and data bytes to stop, and its bytes show in the
 * trace only at the stop. The last two tests leave the bus out and write bytes directly to a
 * TunerChip.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/TunerChip.h"
#include "platform/sim/SimI2cBus.h"
#include "radio/IoWdm.h"
#include "radio/TuneRadio.h"

namespace efir::sim {
namespace {

constexpr DeviceHandle kDevice = 0x4D2;
constexpr std::array<uint8_t, 2> kBandPair{0x8C, 0xA7};
// Big-endian 0x092A is 2346. At 50 kHz a step that makes 117.30 MHz, which is 10.70 MHz above the
// 106.60 MHz (10660) the chip must report.
constexpr std::array<uint8_t, 2> kDivider{0x09, 0x2A};

// Builds the trace line of a request sent with IOCTL_KS_PROPERTY; the control code is fixed in the
// text. The result is an HRESULT in eight hex digits, so success reads 00000000 and
// ERROR_GEN_FAILURE (31) reads 8007001F.
std::string ioctlLine(uint32_t command, uint8_t busByte, uint32_t result) {
    return "ioctl 002F0003 " + hex(command, 8) + " " + hex(busByte, 2) + " " + hex(result, 8);
}

// Keeps trace order, so results can be compared with an exact list. The prefix "i2c" picks
// finished transactions and "chip" picks frequency changes; neither matches the "ioctl" lines.
std::vector<std::string> linesStartingWith(const SimTrace& trace, const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& line : trace.lines())
        if (line.starts_with(prefix)) found.push_back(line);
    return found;
}

// The setUp hook edits config before the bus is built from it. The bus writes into trace, which is
// declared ahead of it and therefore outlives it.
struct BusFixture {
    explicit BusFixture(std::function<void(SimConfig&)> setUp = {}) {
        config.audioOutput = false;
        if (setUp) setUp(config);
        bus = std::make_unique<SimI2cBus>(config, trace);
        // Requests on a handle the bus has not been told about fail with ERROR_INVALID_HANDLE.
        bus->addDeviceHandle(kDevice);
    }
    // One well-formed request straight to the bus, with its own event.
    bool send(uint32_t command, uint8_t busByte = 0) {
        I2cRequest request;
        fillI2cRequest(request, command, busByte);
        Overlapped overlapped{};
        // The bus refuses a request that has no overlapped record or whose event is not open, so
        // even a request that completes at once needs a real event.
        overlapped.hEvent = bus->createEvent(true, false);
        uint32_t bytes = 0;
        const bool ok = bus->deviceIoControl(kDevice, IOCTL_KS_PROPERTY, request.bytes,
                                             request.bytes, &bytes, &overlapped);
        // Tests read getLastError() after a failed send(), so closing a live event must leave the
        // error of the request in place. A pending request would also come back as false here,
        // since send() does not wait for it.
        bus->closeHandle(overlapped.hEvent);
        return ok;
    }

    SimConfig config;
    SimTrace trace;
    std::unique_ptr<SimI2cBus> bus;
};

TEST(SimI2cBusEvents, UniqueHandlesAndOnlyLiveOnesClose) {
    BusFixture fx;
    const DeviceHandle a = fx.bus->createEvent(true, false);
    const DeviceHandle b = fx.bus->createEvent(true, false);
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(fx.bus->openEvents(), 2);

    EXPECT_TRUE(fx.bus->closeHandle(a));
    EXPECT_FALSE(fx.bus->closeHandle(a));
    EXPECT_EQ(fx.bus->getLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(fx.bus->closeHandle(kDevice)) << "the filter's handle is not ours to close";
    // Two were created and one closed: neither the repeated close nor the refused device handle
    // may lower the count.
    EXPECT_EQ(fx.bus->openEvents(), 1);
}

TEST(SimI2cBus, TransactionsReachTheBusAndTheChipWithTheirTraceLines) {
    BusFixture fx;
    EXPECT_TRUE(WriteI2C(*fx.bus, kDevice, 0xC2, kBandPair, 2));
    EXPECT_EQ(fx.bus->chipFrequency(), 0) << "a band pair alone tunes nothing";
    EXPECT_TRUE(WriteI2C(*fx.bus, kDevice, 0xC2, kDivider, 2));

    // Each two-byte write is five requests: start, address, two data bytes, stop. The "i2c" line
    // follows the stop that ends the transaction, and the "chip" line comes after it, only for the
    // write that gives the chip a frequency.
    const std::vector<std::string> expected{ioctlLine(I2cStart, 0, 0),
                                            ioctlLine(I2cWriteByte, 0xC2, 0),
                                            ioctlLine(I2cWriteByte, 0x8C, 0),
                                            ioctlLine(I2cWriteByte, 0xA7, 0),
                                            ioctlLine(I2cStop, 0, 0),
                                            "i2c C2 8C A7",
                                            ioctlLine(I2cStart, 0, 0),
                                            ioctlLine(I2cWriteByte, 0xC2, 0),
                                            ioctlLine(I2cWriteByte, 0x09, 0),
                                            ioctlLine(I2cWriteByte, 0x2A, 0),
                                            ioctlLine(I2cStop, 0, 0),
                                            "i2c C2 09 2A",
                                            "chip 10660"};
    EXPECT_EQ(fx.trace.lines(), expected);
    EXPECT_EQ(fx.bus->chipFrequency(), 10660);
    EXPECT_EQ(fx.bus->requestCount(), 10);
    // WriteI2C has closed every event it opened.
    EXPECT_EQ(fx.bus->openEvents(), 0);
}

// Each row takes a valid write request and spoils one thing about it, so the expected error can
// come only from that change. The size rows pin the input to exactly 120 bytes, with 119 and 121
// both refused.
TEST(SimI2cBus, RejectsEveryMalformedRequestWithoutTouchingTheBus) {
    struct Case {
        const char* name;
        uint32_t error;
        // Receives everything that goes into the call by reference and changes one part. In the
        // input, bytes 0 to 15 are the property set, 16 starts the property id, 20 the flags and
        // 24 the command.
        std::function<void(std::vector<uint8_t>& in, std::vector<uint8_t>& out,
                           DeviceHandle& device, uint32_t& code, bool& withOverlapped,
                           DeviceHandle& event)>
            spoil;
    } cases[] = {
        {"wrong control code", ERROR_NOT_SUPPORTED,
         [](auto&, auto&, auto&, uint32_t& code, auto&, auto&) { code = 0x002F0007; }},
        {"input one byte short", ERROR_INVALID_PARAMETER,
         [](auto& in, auto&, auto&, auto&, auto&, auto&) { in.resize(119); }},
        {"input one byte long", ERROR_INVALID_PARAMETER,
         [](auto& in, auto&, auto&, auto&, auto&, auto&) { in.resize(121); }},
        {"input empty", ERROR_INVALID_PARAMETER,
         [](auto& in, auto&, auto&, auto&, auto&, auto&) { in.clear(); }},
        {"input cut before the bus byte", ERROR_INVALID_PARAMETER,
         [](auto& in, auto&, auto&, auto&, auto&, auto&) { in.resize(30); }},
        {"output short", ERROR_INVALID_PARAMETER,
         [](auto&, auto& out, auto&, auto&, auto&, auto&) { out.resize(119); }},
        {"output empty", ERROR_INVALID_PARAMETER,
         [](auto&, auto& out, auto&, auto&, auto&, auto&) { out.clear(); }},
        {"wrong property set", ERROR_NOT_SUPPORTED,
         [](auto& in, auto&, auto&, auto&, auto&, auto&) { in[15] ^= 1; }},
        {"wrong property id", ERROR_NOT_SUPPORTED,
         [](auto& in, auto&, auto&, auto&, auto&, auto&) { in[16] = 5; }},
        {"get instead of set", ERROR_NOT_SUPPORTED,
         [](auto& in, auto&, auto&, auto&, auto&, auto&) { in[20] = 1; }},
        {"unknown command", ERROR_NOT_SUPPORTED,
         [](auto& in, auto&, auto&, auto&, auto&, auto&) { in[24] = 0x0D; }},
        {"handle 0", ERROR_INVALID_HANDLE,
         [](auto&, auto&, DeviceHandle& device, auto&, auto&, auto&) { device = 0; }},
        {"handle of no filter", ERROR_INVALID_HANDLE,
         [](auto&, auto&, DeviceHandle& device, auto&, auto&, auto&) { device = 0x999; }},
        {"no overlapped record", ERROR_INVALID_PARAMETER,
         [](auto&, auto&, auto&, auto&, bool& withOverlapped, auto&) { withOverlapped = false; }},
        {"event not open", ERROR_INVALID_HANDLE,
         [](auto&, auto&, auto&, auto&, auto&, DeviceHandle& event) { event = 0x31337; }},
    };
    for (const Case& c : cases) {
        BusFixture fx;
        // With a transaction open, the byte would be accepted if the request were not spoiled. On
        // an idle bus it would fail anyway with ERROR_GEN_FAILURE and hide the error under test.
        ASSERT_TRUE(fx.send(I2cStart));

        I2cRequest request;
        fillI2cRequest(request, I2cWriteByte, 0xC2);
        // A vector copy lets a row change the length as well as the contents.
        std::vector<uint8_t> in(request.bytes.begin(), request.bytes.end());
        std::vector<uint8_t> out(120);
        DeviceHandle device = kDevice;
        uint32_t code = IOCTL_KS_PROPERTY;
        bool withOverlapped = true;
        Overlapped overlapped{};
        overlapped.hEvent = fx.bus->createEvent(true, false);
        c.spoil(in, out, device, code, withOverlapped, overlapped.hEvent);

        uint32_t bytes = 0;
        EXPECT_FALSE(fx.bus->deviceIoControl(device, code, in, out, &bytes,
                                             withOverlapped ? &overlapped : nullptr))
            << c.name;
        EXPECT_EQ(fx.bus->getLastError(), c.error) << c.name;
        const std::string line = fx.trace.lines().back();
        // Rejected requests are traced too. Only the end of the line is compared, because the
        // fields before it may depend on what was spoiled; ERROR_INVALID_PARAMETER (87), for
        // example, ends it with 80070057.
        EXPECT_TRUE(line.ends_with(hex(static_cast<uint32_t>(HRESULT_FROM_WIN32(c.error)), 8)))
            << c.name << ": " << line;

        // The rejected byte never reached the bus: the transaction stays empty.
        ASSERT_TRUE(fx.send(I2cStop)) << c.name;
        EXPECT_TRUE(linesStartingWith(fx.trace, "i2c").empty()) << c.name;
    }
}

TEST(SimI2cBus, DeviceGoneOrHandleWithdrawn) {
    BusFixture removed([](SimConfig& c) { c.deviceRemoved = true; });
    EXPECT_FALSE(WriteI2C(*removed.bus, kDevice, 0xC2, kBandPair, 2));
    EXPECT_EQ(removed.bus->getLastError(), ERROR_DEVICE_NOT_CONNECTED);
    // Removal can be undone on a living bus, and the handle registered before it is still good.
    removed.bus->setDeviceRemoved(false);
    EXPECT_TRUE(WriteI2C(*removed.bus, kDevice, 0xC2, kBandPair, 2));

    BusFixture fx;
    // Withdrawing the handle gives a different error from removing the device, and adding it again
    // restores service.
    fx.bus->removeDeviceHandle(kDevice);
    EXPECT_FALSE(WriteI2C(*fx.bus, kDevice, 0xC2, kBandPair, 2));
    EXPECT_EQ(fx.bus->getLastError(), ERROR_INVALID_HANDLE);
    fx.bus->addDeviceHandle(kDevice);
    EXPECT_TRUE(WriteI2C(*fx.bus, kDevice, 0xC2, kBandPair, 2));
}

TEST(SimI2cBus, BusOrderErrorsAndRestarts) {
    BusFixture fx;
    EXPECT_FALSE(fx.send(I2cWriteByte, 0xC2)) << "a byte outside a transaction";
    EXPECT_EQ(fx.bus->getLastError(), ERROR_GEN_FAILURE);
    EXPECT_TRUE(fx.send(I2cStop)) << "a stop on an idle bus does nothing";

    // A transaction abandoned without its stop is dropped by the next start.
    EXPECT_TRUE(fx.send(I2cStart));
    EXPECT_TRUE(fx.send(I2cWriteByte, 0xC2));
    EXPECT_TRUE(fx.send(I2cWriteByte, 0x01));
    // The start inside WriteI2C discards the unfinished C2 01, so those bytes must not appear in
    // the list below.
    EXPECT_TRUE(WriteI2C(*fx.bus, kDevice, 0xC2, kBandPair, 2));
    // Start and stop with no address carry nothing.
    EXPECT_TRUE(fx.send(I2cStart));
    EXPECT_TRUE(fx.send(I2cStop));
    // Other addresses are carried on the bus but do not reach the chip.
    const std::array<uint8_t, 2> other{0x12, 0x34};
    EXPECT_TRUE(WriteI2C(*fx.bus, kDevice, 0xC0, other, 2));

    EXPECT_EQ(linesStartingWith(fx.trace, "i2c"),
              (std::vector<std::string>{"i2c C2 8C A7", "i2c C0 12 34"}));
    // The band pair reached the chip but tunes nothing without a divider.
    EXPECT_TRUE(linesStartingWith(fx.trace, "chip").empty());
}

TEST(SimI2cBus, InjectedFailureEndsThatTransactionOnly) {
    BusFixture fx([](SimConfig& c) {
        // Requests count from 1: start is 1, the address 2 and the first data byte, 0x8C, 3.
        // WriteI2C gives up there without sending a stop, which is why the count stays at 3.
        c.failRequest = 3;
        c.failError = ERROR_GEN_FAILURE;
    });
    EXPECT_FALSE(WriteI2C(*fx.bus, kDevice, 0xC2, kBandPair, 2));
    EXPECT_EQ(fx.bus->requestCount(), 3);
    EXPECT_EQ(fx.trace.lines().back(), ioctlLine(I2cWriteByte, 0x8C, 0x8007001F));

    // The failure hits request 3 alone, and this write's start clears the half-finished
    // transaction it left behind.
    EXPECT_TRUE(WriteI2C(*fx.bus, kDevice, 0xC2, kBandPair, 2));
    EXPECT_TRUE(WriteI2C(*fx.bus, kDevice, 0xC2, kDivider, 2));
    EXPECT_EQ(linesStartingWith(fx.trace, "i2c"),
              (std::vector<std::string>{"i2c C2 8C A7", "i2c C2 09 2A"}));
    EXPECT_EQ(fx.bus->chipFrequency(), 10660);
}

TEST(SimI2cBus, PendingRequestTakesEffectWhenWaitedFor) {
    // Request 1 is the start below, so the address byte is the one left pending.
    BusFixture fx([](SimConfig& c) { c.pendingRequest = 2; });
    ASSERT_TRUE(fx.send(I2cStart));

    I2cRequest request;
    fillI2cRequest(request, I2cWriteByte, 0xC2);
    Overlapped overlapped{};
    overlapped.hEvent = fx.bus->createEvent(true, false);
    uint32_t bytes = 0;
    EXPECT_FALSE(fx.bus->deviceIoControl(kDevice, IOCTL_KS_PROPERTY, request.bytes, request.bytes,
                                         &bytes, &overlapped));
    EXPECT_EQ(fx.bus->getLastError(), ERROR_IO_PENDING);
    EXPECT_EQ(fx.trace.lines().size(), 1u) << "its line is written when it completes";

    // Asking without waiting must not complete the request; only the waiting call further down
    // carries it out and writes its line.
    EXPECT_FALSE(fx.bus->getOverlappedResult(kDevice, &overlapped, &bytes, false));
    EXPECT_EQ(fx.bus->getLastError(), 996u);  // not complete yet
    EXPECT_TRUE(fx.bus->getOverlappedResult(kDevice, &overlapped, &bytes, true));
    EXPECT_EQ(fx.trace.lines().back(), ioctlLine(I2cWriteByte, 0xC2, 0));
    fx.bus->closeHandle(overlapped.hEvent);

    EXPECT_TRUE(fx.send(I2cStop));
    // The address alone makes a transaction, which proves that the pending byte did reach the bus.
    EXPECT_EQ(linesStartingWith(fx.trace, "i2c"), (std::vector<std::string>{"i2c C2"}));
}

TEST(SimI2cBus, PendingRequestThroughWriteI2C) {
    // Request 5 is the stop, so the transaction is finished only if WriteI2C itself waits for the
    // result.
    BusFixture fx([](SimConfig& c) { c.pendingRequest = 5; });
    EXPECT_TRUE(WriteI2C(*fx.bus, kDevice, 0xC2, kBandPair, 2));
    EXPECT_EQ(linesStartingWith(fx.trace, "i2c"), (std::vector<std::string>{"i2c C2 8C A7"}));
    // Five request lines and one "i2c" line.
    EXPECT_EQ(fx.trace.lines().size(), 6u);
    EXPECT_EQ(fx.bus->openEvents(), 0);
}

TEST(SimI2cBus, ChipLineOnlyWhenTheTunedFrequencyChanges) {
    BusFixture fx;
    AppState state;
    state.TunerDevice = kDevice;
    for (int32_t f : {6400, 11020, 10660, 10660, 10661, 10170}) TuneRadio(state, *fx.bus, f);
    // Between the band pair and the divider the chip is tuned by the old divider in the new
    // band; 10661 lies on the same 50 kHz step as 10660.
    EXPECT_EQ(linesStartingWith(fx.trace, "chip"),
              (std::vector<std::string>{"chip 6400", "chip 1444", "chip 11022", "chip 21725",
                                        "chip 10660", "chip 10170"}));
    EXPECT_EQ(fx.bus->chipFrequency(), 10170);
}

TEST(SimI2cBusTunerChip, DecodesPairsInAnyOrderAndIgnoresWhatItCannotUse) {
    TunerChip chip;
    const std::array<uint8_t, 5> both{0x09, 0x2A, 0x8C, 0xA7, 0x55};  // odd last byte
    chip.write(both);
    EXPECT_EQ(chip.frequency(), 10660);

    const std::array<uint8_t, 2> unknownStep{0x88, 0xA7};
    chip.write(unknownStep);
    // A control byte the chip cannot use takes the frequency back to 0 instead of leaving the old
    // 10660 standing.
    EXPECT_EQ(chip.frequency(), 0);
}

// The chip can only tune to its divider's steps (31.25, 50 or 62.5 kHz), so several
// frequencies share one setting; what it must do is land within one step of what was asked,
// and exactly on every 50 kHz FM channel of the 50 kHz band.
TEST(SimI2cBusTunerChip, TunesWithinOneStepOfEveryProgrammedFrequency) {
    int outsideStep = 0;
    int rasterMissed = 0;
    // Frequencies are in units of 10 kHz, so this walks from 64 to 800 MHz.
    for (int32_t frequency = 6400; frequency <= 80000; ++frequency) {
        const RadioProgram program = radioProgramFor(frequency);
        TunerChip chip;
        const std::array<uint8_t, 4> bytes{program.control, program.bandSwitch,
                                           static_cast<uint8_t>(program.divider >> 8),
                                           static_cast<uint8_t>(program.divider & 0xFF)};
        chip.write(bytes);
        const int32_t tuned = chip.frequency();
        // The step in 10 kHz units, rounded up: 31.25 kHz is 3.125 and becomes 4, 50 kHz is 5, and
        // 62.5 kHz is 6.25 and becomes 7.
        const int32_t step = program.control == 0x8A ? 4 : program.control == 0x8C ? 5 : 7;
        // The counter rises only for a frequency that misses, and only the first five are reported
        // one by one; the totals are checked after the loop.
        if (std::abs(tuned - frequency) >= step && ++outsideStep <= 5)
            ADD_FAILURE() << frequency << " tuned " << tuned;
        if (program.control == 0x8C && frequency % 5 == 0 && tuned != frequency &&
            ++rasterMissed <= 5)
            ADD_FAILURE() << frequency << " off the raster: " << tuned;
    }
    EXPECT_EQ(outsideStep, 0);
    EXPECT_EQ(rasterMissed, 0);
}

}  // namespace
}  // namespace efir::sim
