/*
 * Runs the program's start and close handlers on a simulated card with fake forms, then compares
 * the trace of calls, the shared state and the channel file. Handlers run under runHandler, which
 * turns an exception into a recorded message and a false result, so one window's failed creation
 * does not keep the next from running. At the start the channel file fills the state before the
 * graph is built; at the close the file is written before the graph is torn down. Tests that need
 * a stored file must write it before calling start().
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "app/Lifecycle.h"
#include "app/ModeSwitch.h"
#include "storage/ChannelFile.h"
#include "support/Fakes.h"

namespace efir {
namespace {

using test::Harness;
using ::testing::ElementsAre;

// A missing file yields an empty vector, not an exception, so the size checks in the tests are
// what catch a save that never happened.
std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeRecord(const std::filesystem::path& path, const ChannelFileRecord& record) {
    // An output stream does not create folders, so the folder has to exist first. The stream below
    // is a temporary that closes at the end of its statement, which puts the bytes on disk before
    // the program starts reading.
    std::filesystem::create_directories(path.parent_path());
    const ChannelFileBytes bytes = encodeChannelFile(record);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A record whose picture settings the colour control accepts.
ChannelFileRecord pictureAtRest() {
    // The same values the picture has after a start without a file. Tests begin from this record
    // and alter one field, so an error can only come from the field they changed.
    ChannelFileRecord record;
    record.Brightness = 750;
    record.Contrast = 10000;
    record.Gamma = 1;
    record.Saturation = 10000;
    return record;
}

TEST(StartSequence, StepsRunInOrderWithoutAChannelFile) {
    Harness h;
    h.start();

    EXPECT_TRUE(h.errors.messages.empty());
    // Everything the card and the forms saw, in order.
    EXPECT_THAT(h.trace(), ElementsAre("ui pump", "crossbar Route 1 3", "ui display set up",
                                       "graph Stop", "graph SetFormat 704x576", "graph Run",
                                       "tuner put_Mode 1", "decoder put_TVFormat 00010000",
                                       "tuner put_CountryCode 7", "tuner put_InputType 0 1",
                                       "tuner put_Channel 0 0 0", "ui attach mode switch"));
    // Without a file there is no current position, and channel 0 is what the tuner was given in
    // the trace above.
    EXPECT_EQ(h.state.ChannelCount, 0);
    EXPECT_EQ(h.state.CurrentChannel, 0);
    EXPECT_EQ(h.state.CurrentFrequency, 0);
    EXPECT_EQ(h.state.LastTvChannel, 0);
    EXPECT_NE(h.state.TunerDevice, 0u);
    // No file: the picture starts at the colour control's own values and the sliders show them.
    EXPECT_EQ(h.window.color.brightness(), 750);
    EXPECT_EQ(h.window.color.gamma(), 1);
    // Sliders are numbered from 1 and the array from 0, hence the n - 1 in the comparison.
    const int32_t sliders[] = {750, 10000, 1, 0, 10000};
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(h.form2.trackBar(n).position(), sliders[n - 1]) << n;
    EXPECT_EQ(h.form2.trackBar(6).maximum(), 65535);
    EXPECT_THAT(h.form2.buttonCaptions.front(), "1");
    EXPECT_THAT(h.form2.buttonCaptions.back(), "14");
    EXPECT_THAT(h.form2.monitorItems, ElementsAre(1));
    EXPECT_EQ(h.form2.comboBox1, 0);
}

TEST(StartSequence, StoredStateIsTakenOver) {
    Harness h;
    ChannelFileRecord record;
    record.Channels[0] = 6;
    record.Channels[1] = 21;
    // Positions count from 1 while the table counts from 0, so position 2 means Channels[1], which
    // is 21. The channel count is not stored: it is found from the table's entries, here 2.
    record.Channel = 2;
    record.Frequency = 10170;
    record.Brightness = 5000;
    record.Contrast = 12000;
    record.Gamma = 100;
    record.Hue = -20;
    record.Saturation = 8000;
    writeRecord(h.ctx->channelFile.file, record);

    h.start();

    EXPECT_TRUE(h.errors.messages.empty());
    EXPECT_EQ(h.state.ChannelCount, 2);
    EXPECT_EQ(h.state.CurrentChannel, 2);
    EXPECT_EQ(h.state.LastTvChannel, 21);
    EXPECT_EQ(h.state.CurrentFrequency, 10170);
    // A single tuning step: the stored channel is set directly, without going through channel 0
    // first.
    EXPECT_THAT(h.trace("tuner put_Channel"), ElementsAre("tuner put_Channel 21 0 0"));
    EXPECT_EQ(h.window.color.hue(), -20);
    EXPECT_EQ(h.form2.trackBar(3).position(), 100);
    EXPECT_EQ(h.form2.trackBar(4).position(), -20);
}

TEST(StartSequence, MissingCaptureDeviceIsReportedAndTheRestGoesOn) {
    sim::SimConfig config = Harness::quietConfig();
    // A video input exists but is not the one the program looks for, so the lookup has to fail on
    // the name and not on an empty list.
    config.videoInputs = {"USB Camera"};
    Harness h(config);
    h.start();

    // The video window's creation stops at TVStart; the panel's creation stops where the
    // tuner set-up needs the capture filter's decoder, after the tuner mode.
    EXPECT_THAT(h.errors.messages,
                ElementsAre("Interface not supported.", "Interface not supported."));
    EXPECT_EQ(h.state.TunerDevice, 0u);
    EXPECT_THAT(h.trace("tuner"), ElementsAre("tuner put_Mode 1"));
    EXPECT_TRUE(h.form2.modeSwitchAttached());
}

TEST(StartSequence, AFailedPanelCreationStillAttachesTheModeSwitch) {
    Harness h;
    ChannelFileRecord record = pictureAtRest();
    record.Contrast = 20001;  // out of the colour control's range: SetReg stops there
    writeRecord(h.ctx->channelFile.file, record);
    h.start();

    ASSERT_EQ(h.errors.messages.size(), 1u);
    EXPECT_THAT(h.errors.messages[0], ::testing::HasSubstr("20001"));
    // The slider stays at 0 although the record holds a brightness of 750, since the range error
    // ended the panel's creation first.
    EXPECT_EQ(h.form2.trackBar(1).position(), 0);  // TrackPos did not run
    ASSERT_TRUE(h.form2.modeSwitchAttached());

    // Radio and back: the switch runs, and the values the colour control holds are taken
    // over, so the error does not come again.
    for (const int page : {TuneModeRadio, TuneModeTV}) {
        // Setting the index only moves the page; the switch itself is the handler called next.
        h.form2.setActivePageIndex(page);
        ASSERT_TRUE(runHandler(h.errors, [&] { PageControl1Change(*h.ctx); }));
    }
    EXPECT_EQ(h.errors.messages.size(), 1u);
    EXPECT_FALSE(h.trace("i2c").empty());  // the radio was tuned
    EXPECT_TRUE(h.form1.isVisible());
}

TEST(StartSequence, FileAndFrequencyAreTakenBeforeTheGraphIsBuilt) {
    // TVStart fails for want of a capture device: what came before it has been done.
    sim::SimConfig config = Harness::quietConfig();
    config.videoInputs = {};
    Harness h(config);
    ChannelFileRecord record = pictureAtRest();
    record.Channels[0] = 6;
    record.Channels[1] = 21;
    record.Frequency = 10170;
    writeRecord(h.ctx->channelFile.file, record);
    // Only the video window's creation runs here, not the whole start, so what the state holds
    // afterwards was put there by this handler. Its false result is expected and the message is
    // checked instead.
    runHandler(h.errors, [&] { Form1Create(*h.ctx); });

    EXPECT_THAT(h.errors.messages, ElementsAre("Interface not supported."));
    EXPECT_EQ(h.state.ChannelCount, 2);
    EXPECT_EQ(h.state.CurrentFrequency, 10170);
    EXPECT_EQ(h.state.TunerDevice, 0u);
}

TEST(StartSequence, ChannelFileThatCannotBeReadEndsTheVideoWindowsCreation) {
    Harness h;
    std::filesystem::create_directories(h.ctx->channelFile.file.parent_path());
    // With 427 bytes the file ends before the record does. Each byte is 1, so a table taken over
    // from the partial data would show up as a channel count other than 0.
    std::ofstream(h.ctx->channelFile.file, std::ios::binary) << std::string(427, '\1');
    h.start();

    // Taking the front of an empty vector is undefined, so the test must stop here if no error
    // came. Only the first message is compared because the panel's creation may add its own.
    ASSERT_FALSE(h.errors.messages.empty());
    EXPECT_EQ(h.errors.messages.front(), "Read beyond end of file.");
    EXPECT_EQ(h.state.ChannelCount, 0);
    EXPECT_EQ(h.state.TunerDevice, 0u);
    EXPECT_TRUE(h.trace("crossbar").empty());  // no graph was built
}

TEST(Shutdown, ClosingThePanelOnTheTvPageSavesAndTearsDown) {
    Harness h;
    h.start();
    // These changes exist only in memory, so finding them in the file later proves that the close
    // wrote the current state.
    h.state.ChannelTable[0] = 8;
    h.state.CurrentChannel = 1;
    h.window.color.setBrightness(4000);
    h.clearTrace();

    // Two results are kept apart: runHandler tells whether the handler finished without an error,
    // and mayEnd whether the program may quit. It starts as false, so a handler that throws never
    // appears to allow the end.
    bool mayEnd = false;
    ASSERT_TRUE(runHandler(h.errors, [&] { mayEnd = Form2Close(*h.ctx); }));
    EXPECT_TRUE(mayEnd);

    EXPECT_THAT(h.trace("graph"), ElementsAre("graph Stop"));
    EXPECT_FALSE(h.graph->active());
    // The close must clear the state's pointers as well as stop the graph; a later handler could
    // otherwise reach objects that belong to the graph just taken down.
    EXPECT_EQ(h.state.TvTuner, nullptr);
    EXPECT_EQ(h.state.Crossbar, nullptr);
    EXPECT_EQ(h.state.PreviewStreamConfig, nullptr);
    EXPECT_EQ(h.state.MediaTypeList, nullptr);
    EXPECT_EQ(h.state.PinList, nullptr);
    EXPECT_EQ(h.state.DeviceEnum, nullptr);

    const std::vector<uint8_t> bytes = readFile(h.ctx->channelFile.file);
    // The size is asserted before the copy because the target has a fixed size, and a longer file
    // would be written past its end.
    ASSERT_EQ(bytes.size(), kChannelFileSize);
    ChannelFileBytes fixed;
    std::copy(bytes.begin(), bytes.end(), fixed.begin());
    const ChannelFileRecord saved = decodeChannelFile(fixed);
    EXPECT_EQ(saved.Channels[0], 8);
    EXPECT_EQ(saved.Channel, 1);
    EXPECT_EQ(saved.Brightness, 4000);
    EXPECT_EQ(saved.Gamma, 1);
}

// The video window closed first, on each page (a session manager may close it before the
// panel): the picture saved is the user's, the one the panel's close would save.
TEST(Shutdown, TheVideoWindowsCloseOnEveryPageSavesTheUsersPicture) {
    for (const int page : {TuneModeTV, TuneModeRadio, TuneModePlay}) {
        SCOPED_TRACE(page);
        Harness h;
        h.start();
        // The picture is changed while TV is still the active page. On the way to Radio or Play
        // the switch captures it, and the close must save those captured values.
        h.window.color.setBrightness(4000);
        h.window.color.setSaturation(7000);
        h.form2.setActivePageIndex(page);
        // The program starts on the TV page, so there is no switch to run for it.
        if (page != TuneModeTV)
            ASSERT_TRUE(runHandler(h.errors, [&] { PageControl1Change(*h.ctx); }));

        ASSERT_TRUE(runHandler(h.errors, [&] { Form1Close(*h.ctx); }));
        const std::vector<uint8_t> bytes = readFile(h.ctx->channelFile.file);
        ASSERT_EQ(bytes.size(), kChannelFileSize);
        ChannelFileBytes fixed;
        std::copy(bytes.begin(), bytes.end(), fixed.begin());
        const ChannelFileRecord saved = decodeChannelFile(fixed);
        EXPECT_EQ(saved.Brightness, 4000);
        EXPECT_EQ(saved.Saturation, 7000);
    }
}

TEST(Shutdown, CloseRequestsAfterTheCloseDoNothing) {
    Harness h;
    h.start();
    // The picture is 5000 at the first close and 750 afterwards. A second save would therefore
    // change the file's bytes and be noticed.
    h.window.color.setBrightness(5000);
    ASSERT_TRUE(runHandler(h.errors, [&] { Form1Close(*h.ctx); }));
    const std::vector<uint8_t> saved = readFile(h.ctx->channelFile.file);
    // On a page other than TV a first close of the panel would switch back to TV, so staying on
    // Play shows that the repeated close leaves early.
    h.form2.setActivePageIndex(TuneModePlay);
    h.window.color.setBrightness(750);
    h.clearTrace();

    // The window system may ask both windows again while the program ends.
    bool mayEnd = false;
    EXPECT_TRUE(runHandler(h.errors, [&] { mayEnd = Form2Close(*h.ctx); }));
    EXPECT_TRUE(mayEnd);
    EXPECT_TRUE(runHandler(h.errors, [&] { mayEnd = Form1Close(*h.ctx); }));
    EXPECT_TRUE(mayEnd);

    EXPECT_TRUE(h.trace().empty());
    EXPECT_EQ(h.form2.activePageIndex(), TuneModePlay);  // no switch to TV
    EXPECT_EQ(readFile(h.ctx->channelFile.file), saved);
}

TEST(Shutdown, FailedSaveKeepsTheProgramOpenAndALaterCloseTriesAgain) {
    Harness h;
    h.start();
    // The configuration folder cannot be made: a file stands where it should be.
    std::ofstream(h.ctx->channelFile.file.parent_path()) << "in the way";
    h.clearTrace();

    bool mayEnd = false;
    EXPECT_FALSE(runHandler(h.errors, [&] { mayEnd = Form1Close(*h.ctx); }));
    EXPECT_THAT(h.errors.messages, ElementsAre("Invalid filename."));
    // Saving comes before the teardown. If the order were reversed, a failed save would leave an
    // open program with its graph already gone.
    EXPECT_TRUE(h.trace("graph").empty());  // the graph keeps running
    EXPECT_TRUE(h.graph->active());
    EXPECT_NE(h.state.TvTuner, nullptr);

    // With the obstacle removed, the second close has to make the folder itself. It also shows
    // that the failed attempt did not mark the program as closed.
    std::filesystem::remove(h.ctx->channelFile.file.parent_path());
    EXPECT_TRUE(runHandler(h.errors, [&] { mayEnd = Form1Close(*h.ctx); }));
    EXPECT_TRUE(mayEnd);
    EXPECT_EQ(std::filesystem::file_size(h.ctx->channelFile.file), kChannelFileSize);
}

TEST(Shutdown, RunWithoutATunerSavesChannelZero) {
    sim::SimConfig config = Harness::quietConfig();
    config.tuners = {};
    Harness h(config);
    ChannelFileRecord record = pictureAtRest();
    record.Channels[0] = 6;
    // The file asks for position 1, but without a tuner no channel is selected and CurrentChannel
    // stays 0. The close writes that 0 back, so the stored position is not kept over such a run.
    record.Channel = 1;
    writeRecord(h.ctx->channelFile.file, record);
    h.start();
    ASSERT_TRUE(h.errors.messages.empty());
    EXPECT_EQ(h.state.CurrentChannel, 0);

    ASSERT_TRUE(runHandler(h.errors, [&] { Form1Close(*h.ctx); }));
    const std::vector<uint8_t> bytes = readFile(h.ctx->channelFile.file);
    ASSERT_EQ(bytes.size(), kChannelFileSize);
    EXPECT_EQ(bytes[400], 0);
}

}  // namespace
}  // namespace efir
