// The radio's device requests on i2c-dev against a scripted kernel: the writes a transaction
// becomes, the one address that may be written, failures, and the request checks.

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/v4l2/V4l2Card.h"
#include "platform/v4l2/V4l2I2cBus.h"
#include "radio/IoWdm.h"
#include "support/FakeKernel.h"

namespace efir::v4l2 {
namespace {

using test::FakeI2cAdapter;
using test::FakeKernel;
using test::FakeVideoNode;
using test::I2cWrite;

// A card node whose sysfs folder holds adapters i2c-5 and i2c-3, and a filter bound on it.
class V4l2I2cTest : public testing::Test {
  protected:
    // Puts the node and three adapters into the kernel, then builds the card, binds the filter and
    // takes its handle, in that order, since each step needs the one before. It fills the members
    // write() uses, so it must run first. A failed ASSERT here ends this function but not the
    // calling test.
    void bind(FakeI2cAdapter adapter = {}, std::string givenBus = "") {
        FakeVideoNode node;
        // i2c-5 stands before i2c-3, so a card that took the first entry instead of the lowest
        // number would write to the wrong bus.
        node.sysfsEntries = {"i2c-5", "driver", "i2c-3"};
        kernel->addNode(node);
        kernel->addAdapter(std::move(adapter));
        kernel->addAdapter({"/dev/i2c-5"});
        // Not in the node's sysfs folder, so writes reach it when it is given as the bus and not
        // by the card's own search.
        kernel->addAdapter({"/dev/i2c-7"});
        V4l2Options options;
        options.i2cBus = std::move(givenBus);
        card = std::make_unique<V4l2Card>(kernel, std::move(options));
        filter = card->bindCaptureFilter({"/dev/video0"});
        ASSERT_NE(filter, nullptr);
        handle = GetTunerDeviceHandle(filter.get());
        ASSERT_NE(handle, 0u);
    }
    // The address is the eight-bit form with the read/write bit lowest: 0xC2 shifted right by one
    // is the 0x61 the kernel records.
    bool write(uint8_t address, std::vector<uint8_t> data) {
        return WriteI2C(card->deviceIo(), handle, address, data, static_cast<int32_t>(data.size()));
    }

    std::shared_ptr<FakeKernel> kernel = std::make_shared<FakeKernel>();
    std::unique_ptr<V4l2Card> card;
    std::shared_ptr<CaptureFilter> filter;
    // 0 stands for no device; bind() checks that the filter's handle is another value.
    DeviceHandle handle = 0;
};

TEST_F(V4l2I2cTest, ATransactionIsOneWriteOfItsDataToTheSevenBitAddress) {
    bind();
    EXPECT_TRUE(write(0xC2, {0x8C, 0xA7}));
    // The card's first adapter (lowest number) carries the tuner.
    EXPECT_EQ(kernel->i2cWrites(), (std::vector<I2cWrite>{{"/dev/i2c-3", 0x61, {0x8C, 0xA7}}}));
    EXPECT_EQ(kernel->openDescriptors(), 1);  // only the filter's node stays open
}

// The card's own i2c-3 is present and working here, yet the given bus takes precedence over it.
TEST_F(V4l2I2cTest, TheBusGivenOnTheCommandLineTakesTheWrites) {
    bind({}, "/dev/i2c-7");
    EXPECT_TRUE(write(0xC2, {0x09, 0x2A}));
    EXPECT_EQ(kernel->i2cWrites(), (std::vector<I2cWrite>{{"/dev/i2c-7", 0x61, {0x09, 0x2A}}}));
}

TEST_F(V4l2I2cTest, OnlyTheTunerChipsAddressMayBeWritten) {
    bind();
    // 0xC3 has the tuner's seven-bit address, 0x61, but with the read bit set, so comparing the
    // upper seven bits would not be enough. 0xC0 is the neighbouring address 0x60.
    for (uint8_t address : {0xC0, 0xC3, 0x00, 0xA0}) EXPECT_FALSE(write(address, {0x8C, 0xA7}));
    EXPECT_TRUE(kernel->i2cWrites().empty());
    // The refusal leaves the bus idle: the next transaction goes out whole.
    EXPECT_TRUE(write(0xC2, {0x8E, 0x90}));
    EXPECT_EQ(kernel->i2cWrites(), (std::vector<I2cWrite>{{"/dev/i2c-3", 0x61, {0x8E, 0x90}}}));
}

// Sends the requests one at a time, below WriteI2C, whose single bool does not tell which of them
// failed.
TEST_F(V4l2I2cTest, TheAddressRequestIsTheOneRefused) {
    bind();
    DeviceIo& io = card->deviceIo();
    auto send = [&](uint32_t command, uint8_t byte) {
        I2cRequest request;
        fillI2cRequest(request, command, byte);
        uint32_t returned = 0;
        // The same record serves as input and output buffer, so both have the full size.
        return SyncDeviceControl(io, handle, IOCTL_KS_PROPERTY, request.bytes, request.bytes,
                                 &returned);
    };
    EXPECT_EQ(send(I2cStart, 0), 0);
    EXPECT_EQ(send(I2cWriteByte, 0xC0), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    // The transaction is over: a byte now is outside any transaction.
    EXPECT_EQ(send(I2cWriteByte, 0x8C), HRESULT_FROM_WIN32(ERROR_GEN_FAILURE));
    // Stop succeeds even though the refused address has already ended the transaction.
    EXPECT_EQ(send(I2cStop, 0), 0);
    EXPECT_TRUE(kernel->i2cWrites().empty());
}

// An adapter to put in the place of the working i2c-3, set up to fail in one way.
struct FailureCase {
    const char* name;
    FakeI2cAdapter adapter;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class V4l2I2cFailureTest : public V4l2I2cTest, public testing::WithParamInterface<FailureCase> {};

// The handle and the request are good in all cases, so the failure has to come up from the adapter
// through to WriteI2C's result.
TEST_P(V4l2I2cFailureTest, AWriteThatFailsFailsTheTransaction) {
    bind(GetParam().adapter);
    EXPECT_FALSE(write(0xC2, {0x8C, 0xA7}));
    EXPECT_TRUE(kernel->i2cWrites().empty());
    EXPECT_EQ(kernel->openDescriptors(), 1);  // the bus is closed again
}

// After the path, the adapter's values are the error on opening, the error on writing and the
// addresses held, these in seven-bit form. In NoNode the sysfs folder still names i2c-3 but no
// such device exists; i2c-5 does, and the write must fail rather than move on to it.
INSTANTIATE_TEST_SUITE_P(
    Cases, V4l2I2cFailureTest,
    testing::Values(FailureCase{"WriteFails", {"/dev/i2c-3", 0, EREMOTEIO}},
                    // The kernel's own tuner driver holds the chip's address.
                    FailureCase{"AddressHeld", {"/dev/i2c-3", 0, 0, {0x61}}},
                    FailureCase{"NoPermission", {"/dev/i2c-3", EACCES}},
                    // Without the i2c-dev module there are no /dev/i2c-N nodes.
                    FailureCase{"NoNode", {"/dev/i2c-99"}}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// Does the set-up by hand, because bind() gives its node adapters.
TEST_F(V4l2I2cTest, ACardWithoutAnAdapterFailsEveryTransaction) {
    FakeVideoNode node;
    node.sysfsEntries = {"driver"};
    kernel->addNode(node);
    // The machine has an adapter, but the node's folder does not name it, so the card must not
    // borrow it.
    kernel->addAdapter({});
    card = std::make_unique<V4l2Card>(kernel, V4l2Options{});
    filter = card->bindCaptureFilter({"/dev/video0"});
    handle = GetTunerDeviceHandle(filter.get());
    EXPECT_FALSE(write(0xC2, {0x8C, 0xA7}));
    EXPECT_TRUE(kernel->i2cWrites().empty());
}

// A start request with at most one thing wrong, and the error expected for it.
struct RequestCase {
    const char* name;
    uint32_t code;
    std::size_t inSize;
    std::size_t outSize;
    std::size_t corruptAt;  // a byte of the record changed; kI2cRequestSize: none
    // 0 means success, as HRESULT_FROM_WIN32(0) is 0.
    uint32_t error;
};

void PrintTo(const RequestCase& c, std::ostream* os) {
    *os << c.name;
}

class V4l2I2cRequestTest : public V4l2I2cTest, public testing::WithParamInterface<RequestCase> {};

TEST_P(V4l2I2cRequestTest, ARequestTheDriverWouldRefuseFails) {
    const RequestCase& c = GetParam();
    bind();
    // Begins at full size so that the whole record can be copied in; it is cut to the case's size
    // further down.
    std::vector<uint8_t> in(kI2cRequestSize), out(c.outSize);
    I2cRequest request;
    fillI2cRequest(request, I2cStart);
    std::copy(request.bytes.begin(), request.bytes.end(), in.begin());
    // Flipping a bit always changes the byte, whatever it held. An index of kI2cRequestSize is
    // past the end and leaves the record intact.
    if (c.corruptAt < kI2cRequestSize) in[c.corruptAt] ^= 0x40;
    in.resize(c.inSize);
    uint32_t returned = 0;
    EXPECT_EQ(SyncDeviceControl(card->deviceIo(), handle, c.code, in, out, &returned),
              HRESULT_FROM_WIN32(c.error));
}

// Valid is the base the others depart from in one point, which shows that the refusal comes from
// that point. ShortIn is a single byte short, 119 for 120. Byte 3 lies in the property set's GUID,
// with which the record begins.
INSTANTIATE_TEST_SUITE_P(
    Cases, V4l2I2cRequestTest,
    testing::Values(
        RequestCase{"Valid", IOCTL_KS_PROPERTY, 120, 120, kI2cRequestSize, 0},
        RequestCase{"OtherCode", 0x002F0007, 120, 120, kI2cRequestSize, ERROR_NOT_SUPPORTED},
        RequestCase{"ShortIn", IOCTL_KS_PROPERTY, 119, 120, kI2cRequestSize,
                    ERROR_INVALID_PARAMETER},
        RequestCase{"ShortOut", IOCTL_KS_PROPERTY, 120, 60, kI2cRequestSize,
                    ERROR_INVALID_PARAMETER},
        RequestCase{"OtherSet", IOCTL_KS_PROPERTY, 120, 120, 3, ERROR_NOT_SUPPORTED},
        RequestCase{"OtherId", IOCTL_KS_PROPERTY, 120, 120, kI2cIdOffset, ERROR_NOT_SUPPORTED},
        RequestCase{"OtherFlags", IOCTL_KS_PROPERTY, 120, 120, kI2cFlagsOffset,
                    ERROR_NOT_SUPPORTED},
        RequestCase{"OtherCommand", IOCTL_KS_PROPERTY, 120, 120, kI2cCommandOffset,
                    ERROR_NOT_SUPPORTED}),
    [](const testing::TestParamInfo<RequestCase>& info) { return info.param.name; });

TEST_F(V4l2I2cTest, OnlyTheHandleOfAFilterThatExistsReachesTheBus) {
    bind();
    const DeviceHandle stale = handle;
    // Called while the filter still exists, as it takes a reference to it; the old object is let
    // go by the assignment that follows.
    card->filterRemoved(*filter);
    filter = card->bindCaptureFilter({"/dev/video0"});
    handle = GetTunerDeviceHandle(filter.get());
    // Were the number used again, the old handle would silently reach the new filter.
    EXPECT_NE(handle, stale);
    const std::vector<uint8_t> data{0x8C, 0xA7};
    EXPECT_FALSE(WriteI2C(card->deviceIo(), stale, 0xC2, data, 2));
    EXPECT_FALSE(WriteI2C(card->deviceIo(), 0, 0xC2, data, 2));
    EXPECT_TRUE(kernel->i2cWrites().empty());
    // The same data goes through with the new handle, so the two refusals were due to the handles
    // alone.
    EXPECT_TRUE(write(0xC2, data));
    EXPECT_EQ(kernel->i2cWrites().size(), 1u);
}

}  // namespace
}  // namespace efir::v4l2
