/*
 * Drives WriteI2C and SyncDeviceControl against a scripted device that records each request, wait
 * and event, so the exact bytes and their order can be compared. A write is a chain of separate
 * device calls: a start, the address byte, the data bytes and a stop, each with its own event. The
 * first call that fails ends the chain, and its Win32 error travels up as an HRESULT until
 * WriteI2C reduces it to false. GetTunerDeviceHandle, which supplies the handle for such writes,
 * is checked with a stub filter, and a last test runs the chain on the simulated bus.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "platform/sim/SimI2cBus.h"
#include "radio/IoWdm.h"
#include "support/ScriptedDeviceIo.h"

namespace efir {
namespace {

using test::ScriptedDeviceIo;

constexpr DeviceHandle kDevice = 0x5A5A;
// Two data bytes make a full write five requests long: start, address, two data bytes, stop. The
// request numbers and counts in the tests below rest on that.
constexpr std::array<uint8_t, 2> kBandPair{0x8C, 0xA7};

std::vector<uint8_t> expectedStartRequest() {
    const uint8_t head[] = {0x10, 0x1A, 0x4A, 0xC4, 0x37, 0x0A, 0xD2, 0x11, 0x83, 0x28,
                            0x00, 0x60, 0x97, 0xBA, 0x83, 0xAB, 0x04, 0x00, 0x00, 0x00,
                            0x02, 0x00, 0x00, 0x00, 0x0B, 0x00, 0x00, 0x11};
    // The table above supplies the first 28 bytes, so 28 + 92 gives the 120 bytes that every
    // request must have.
    std::vector<uint8_t> bytes(120, 0);  // then 92 zero bytes
    std::copy(std::begin(head), std::end(head), bytes.begin());
    return bytes;
}

TEST(IoWdmRequest, StartAndAddressRequestsAreByteExact) {
    ScriptedDeviceIo io;
    ASSERT_TRUE(WriteI2C(io, kDevice, 0xC2, kBandPair, 2));

    // Asserted, not just expected, because the lines below index into the list and would read past
    // its end if the write had stopped early.
    ASSERT_EQ(io.requests.size(), 5u);
    EXPECT_EQ(io.requests[0].in, expectedStartRequest());

    // A write-byte request differs from a start in two places only: byte 24 selects the operation
    // (0x0B becomes 0x0E) and byte 50 carries the bus byte. Comparing the whole record also proves
    // that nothing else moved.
    std::vector<uint8_t> address = expectedStartRequest();
    address[24] = 0x0E;
    address[50] = 0xC2;
    EXPECT_EQ(io.requests[1].in, address);
}

TEST(IoWdmRequest, FillingZeroesWhatTheLastRequestLeft) {
    I2cRequest request;
    // A non-zero pattern makes leftovers visible: a byte that the fill skipped would still be 0xEE
    // and break the comparison.
    request.bytes.fill(0xEE);
    fillI2cRequest(request, I2cStart, 0x77);  // the bus byte belongs to write-byte only
    EXPECT_EQ(std::vector<uint8_t>(request.bytes.begin(), request.bytes.end()),
              expectedStartRequest());
}

TEST(IoWdmWriteI2C, SendsFiveSeparateRequestsInOrder) {
    ScriptedDeviceIo io;
    EXPECT_TRUE(WriteI2C(io, kDevice, 0xC2, kBandPair, 2));

    // Each pair is an operation code and its bus byte. The address 0xC2 goes out as an ordinary
    // write-byte ahead of the data, while start and stop carry 0.
    const std::vector<std::pair<uint32_t, uint8_t>> expected{{0x1100000B, 0x00},
                                                             {0x1100000E, 0xC2},
                                                             {0x1100000E, 0x8C},
                                                             {0x1100000E, 0xA7},
                                                             {0x1100000C, 0x00}};
    EXPECT_EQ(io.busEvents(), expected);
    for (const auto& r : io.requests) {
        EXPECT_EQ(r.device, kDevice);
        EXPECT_EQ(r.code, 0x002F0003u);
        EXPECT_EQ(r.in.size(), 120u);
        EXPECT_EQ(r.outSize, 120u);
        EXPECT_TRUE(r.sameBuffer);
        EXPECT_TRUE(r.eventLive);
    }
}

TEST(IoWdmWriteI2C, StopsAtTheFirstFailedRequest) {
    // Failures are counted from 1. With failing = 3 the start and the address pass, the first data
    // byte fails, and neither the second data byte nor the stop is sent, which leaves three
    // requests recorded.
    for (int failing = 1; failing <= 5; ++failing) {
        ScriptedDeviceIo io;
        io.failRequest(failing, ERROR_GEN_FAILURE);
        EXPECT_FALSE(WriteI2C(io, kDevice, 0xC2, kBandPair, 2)) << failing;
        EXPECT_EQ(io.requests.size(), static_cast<std::size_t>(failing)) << failing;
        EXPECT_EQ(io.eventsCreated, io.eventsClosed) << failing;
    }
}

TEST(IoWdmWriteI2C, ACountOutsideTheDataSendsNothing) {
    // The count is checked against the data before the start goes out, so a refused write leaves
    // no half-open transaction on the bus. The value 3 is just one past the two bytes available.
    for (int32_t count : {3, 100, -1}) {
        ScriptedDeviceIo io;
        EXPECT_FALSE(WriteI2C(io, kDevice, 0xC2, kBandPair, count)) << count;
        EXPECT_TRUE(io.requests.empty()) << count;
    }
}

TEST(IoWdmWriteI2C, CountsBelowTheDataLengthSendOnlyThatMany) {
    ScriptedDeviceIo io;
    EXPECT_TRUE(WriteI2C(io, kDevice, 0xC2, kBandPair, 1));
    EXPECT_EQ(io.transactions(), (std::vector<std::vector<uint8_t>>{{0xC2, 0x8C}}));

    // Zero is a valid count, unlike -1: the address still goes out between start and stop.
    ScriptedDeviceIo addressOnly;
    EXPECT_TRUE(WriteI2C(addressOnly, kDevice, 0xC2, kBandPair, 0));
    EXPECT_EQ(addressOnly.transactions(), (std::vector<std::vector<uint8_t>>{{0xC2}}));
}

TEST(IoWdmWriteI2C, WaitsForAPendingRequest) {
    ScriptedDeviceIo io;
    // Request 3 is the first data byte. The other four complete at once, so exactly one wait may
    // be recorded.
    io.pendRequest(3);
    EXPECT_TRUE(WriteI2C(io, kDevice, 0xC2, kBandPair, 2));
    EXPECT_EQ(io.requests.size(), 5u);
    ASSERT_EQ(io.waits.size(), 1u);
    EXPECT_TRUE(io.waits[0].first) << "waited on the pending request's own record";
    EXPECT_TRUE(io.waits[0].second) << "waited with the wait flag set";
}

TEST(IoWdmSyncDeviceControl, PendingRequestResultIsTheWaitsResult) {
    // The request itself only reports that it is pending; the final code comes from the wait. A
    // wait error of 31 (0x1F) must therefore come back as 0x8007001F, and a wait without error as
    // 0.
    struct Case {
        uint32_t waitError;
        HRESULT result;
    } cases[] = {{0, 0},
                 {ERROR_GEN_FAILURE, static_cast<HRESULT>(0x8007001F)},
                 {ERROR_DEVICE_NOT_CONNECTED, static_cast<HRESULT>(0x8007048F)}};
    for (const auto& c : cases) {
        ScriptedDeviceIo io;
        io.pendRequest(1, c.waitError);
        I2cRequest request;
        fillI2cRequest(request, I2cStart);
        uint32_t bytes = 0;
        EXPECT_EQ(
            SyncDeviceControl(io, kDevice, IOCTL_KS_PROPERTY, request.bytes, request.bytes, &bytes),
            c.result)
            << c.waitError;
        EXPECT_EQ(io.waits.size(), 1u);
        EXPECT_EQ(io.eventsCreated, 1);
        EXPECT_EQ(io.eventsClosed, 1);
    }
}

TEST(IoWdmSyncDeviceControl, ImmediateWin32ErrorBecomesItsHresult) {
    // The conversion keeps the low 16 bits of the error and puts 0x8007 above them, so 0x0001ABCD
    // gives 0x8007ABCD. The top bit makes each result negative as a signed HRESULT, which is what
    // callers test for.
    struct Case {
        uint32_t error;
        uint32_t result;
    } cases[] = {{6, 0x80070006},    {31, 0x8007001F},         {87, 0x80070057},
                 {1167, 0x8007048F}, {0x0001ABCD, 0x8007ABCD}, {0xFFFFFFFF, 0x8007FFFF}};
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<uint32_t>(HRESULT_FROM_WIN32(c.error)), c.result) << c.error;

        ScriptedDeviceIo io;
        io.failRequest(1, c.error);
        std::array<uint8_t, 120> record{};
        uint32_t bytes = 0;
        const HRESULT hr =
            SyncDeviceControl(io, kDevice, IOCTL_KS_PROPERTY, record, record, &bytes);
        EXPECT_EQ(static_cast<uint32_t>(hr), c.result) << c.error;
        EXPECT_LT(hr, 0) << c.error;
        // Only a pending request is waited for; an immediate error must return without a wait, yet
        // still close its event.
        EXPECT_TRUE(io.waits.empty()) << c.error;
        EXPECT_EQ(io.eventsClosed, 1) << c.error;
    }
    // Zero stays zero, which means success. A failing call that reports error 0 therefore needs
    // separate treatment.
    EXPECT_EQ(HRESULT_FROM_WIN32(0), 0);
}

TEST(IoWdmSyncDeviceControl, EventCreationFailureIsTheRequestsResult) {
    ScriptedDeviceIo io;
    io.failEvents(8);  // not enough memory
    std::array<uint8_t, 120> record{};
    uint32_t bytes = 0;
    EXPECT_EQ(static_cast<uint32_t>(
                  SyncDeviceControl(io, kDevice, IOCTL_KS_PROPERTY, record, record, &bytes)),
              0x80070008u);
    EXPECT_TRUE(io.requests.empty());
    // No event came into being, so there is none to close; closing here would pass on a handle
    // that was never created.
    EXPECT_EQ(io.eventsClosed, 0);

    EXPECT_FALSE(WriteI2C(io, kDevice, 0xC2, kBandPair, 2));
    EXPECT_TRUE(io.requests.empty());
}

// A failing call that leaves no error code must not come back as success.
TEST(IoWdmSyncDeviceControl, FailureWithoutAnErrorCodeIsStillAFailure) {
    ScriptedDeviceIo immediate;
    immediate.failRequest(1, 0);
    EXPECT_FALSE(WriteI2C(immediate, kDevice, 0xC2, kBandPair, 2));
    EXPECT_EQ(immediate.requests.size(), 1u);

    // The same rule on the other path: event creation fails with error 0, and the plain conversion
    // would turn that into success.
    ScriptedDeviceIo noEvent;
    noEvent.failEvents(0);
    std::array<uint8_t, 120> record{};
    uint32_t bytes = 0;
    EXPECT_EQ(SyncDeviceControl(noEvent, kDevice, IOCTL_KS_PROPERTY, record, record, &bytes),
              E_FAIL);
}

TEST(IoWdmSyncDeviceControl, EveryEventIsCreatedAsManualResetAndClosed) {
    ScriptedDeviceIo io;
    // Request numbers run on across the writes. The first write uses 1 to 5, the second fails at
    // its address byte as 7, the third at its address byte as 9, so nine requests and nine events
    // are expected.
    io.pendRequest(2);
    io.pendRequest(7, ERROR_GEN_FAILURE);
    io.failRequest(9, ERROR_GEN_FAILURE);
    const std::array<uint8_t, 2> divider{0x09, 0x2A};
    EXPECT_TRUE(WriteI2C(io, kDevice, 0xC2, kBandPair, 2));
    EXPECT_FALSE(WriteI2C(io, kDevice, 0xC2, divider, 2));  // request 7 fails in its wait
    EXPECT_FALSE(WriteI2C(io, kDevice, 0xC2, divider, 2));  // request 9 fails at once
    EXPECT_EQ(io.requests.size(), 9u);
    EXPECT_EQ(io.eventsCreated, 9);
    EXPECT_EQ(io.eventsClosed, 9);
    EXPECT_TRUE(io.eventArgumentsOk);
}

// A capture filter that has nothing to offer but its handle. An empty optional stands for a filter
// without a kernel-streaming object, which is distinct from one that reports the handle 0.
class FakeKsFilter : public CaptureFilter {
  public:
    explicit FakeKsFilter(std::optional<DeviceHandle> handle) : handle_(handle) {}
    std::vector<std::shared_ptr<Pin>> enumPins() override { return {}; }
    AnalogVideoDecoder* analogVideoDecoder() override { return nullptr; }
    std::optional<std::vector<PropertyPage>> propertyPages() override { return std::nullopt; }
    std::optional<DeviceHandle> ksObjectHandle() override { return handle_; }

  private:
    std::optional<DeviceHandle> handle_;
};

// A null filter, a missing handle and a handle of 0 all give 0, so a caller cannot tell these
// three apart.
TEST(IoWdmGetTunerDeviceHandle, GivesTheKernelStreamingHandleOrZero) {
    EXPECT_EQ(GetTunerDeviceHandle(nullptr), 0u);
    FakeKsFilter none(std::nullopt);
    EXPECT_EQ(GetTunerDeviceHandle(&none), 0u);
    FakeKsFilter zero(0);
    EXPECT_EQ(GetTunerDeviceHandle(&zero), 0u);
    FakeKsFilter present(0xBEEF);
    EXPECT_EQ(GetTunerDeviceHandle(&present), 0xBEEFu);
}

TEST(IoWdmWriteI2C, HandleZeroOnTheSimulatedCardFailsAfterOneRequest) {
    sim::SimConfig config;
    config.audioOutput = false;
    sim::SimTrace trace;
    sim::SimI2cBus bus(config, trace);
    bus.addDeviceHandle(kDevice);

    // WriteI2C does not screen out handle 0: the start request reaches the bus, which knows only
    // kDevice and answers with error 6. The trace shows that single request with its HRESULT.
    EXPECT_FALSE(WriteI2C(bus, 0, 0xC2, kBandPair, 2));
    EXPECT_EQ(bus.requestCount(), 1);
    EXPECT_EQ(bus.openEvents(), 0);
    EXPECT_EQ(trace.lines(), std::vector<std::string>{"ioctl 002F0003 1100000B 00 80070006"});
}

}  // namespace
}  // namespace efir
