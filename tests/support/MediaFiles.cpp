/*
 * Makes the media files the tests play, by encoding them with GStreamer into a folder of this
 * process, and offers helpers for files and playback positions. The first call of
 * MediaFiles::get() builds the whole set, and later calls return the same one. The folder is
 * removed when the program exits normally.
 */
#include "support/MediaFiles.h"

#include <gst/gst.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace efir::test {

namespace {

// Runs a gst-launch style description to its end; its file sink is named "out".
void encode(const std::string& description, const std::filesystem::path& out) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (!pipeline) {
        const std::string text = error ? error->message : "parse failed";
        if (error) g_error_free(error);
        throw std::runtime_error("media: " + text);
    }
    // The lookup returns a reference of its own, released once the location is set. The
    // description must therefore contain an element named "out".
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    g_object_set(sink, "location", out.c_str(), nullptr);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // End of stream arrives once every sink has finished, so the file is complete by then. After
    // 60 seconds without it the result is null, which counts as a failure.
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, 60 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ended = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message) gst_message_unref(message);
    gst_object_unref(bus);
    // An element must be back in the NULL state before its last reference goes. The throw waits
    // until all this is released.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    if (!ended) throw std::runtime_error("media: could not make " + out.string());
}

std::string replaced(std::string bytes, const std::string& from, const std::string& to) {
    // Changes the first occurrence only, and throws when there is none, so that a test never gets
    // an unaltered file.
    const size_t at = bytes.find(from);
    if (at == std::string::npos) throw std::runtime_error("media: no " + from);
    return bytes.replace(at, from.size(), to);
}

class Made : public MediaFiles {
  public:
    Made() {
        gst_init(nullptr, nullptr);
        folder =
            std::filesystem::temp_directory_path() / ("efir-media-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        clip = folder / "clip.webm";
        // Both tracks last ten seconds: 250 frames at 25 a second, and 1000 buffers of 441 samples
        // at 44100 a second.
        encode(
            "videotestsrc num-buffers=250 pattern=ball ! "
            "video/x-raw,width=320,height=240,framerate=25/1 ! vp8enc ! webmmux name=mux ! "
            "filesink name=out "
            "audiotestsrc num-buffers=1000 samplesperbuffer=441 ! audio/x-raw,rate=44100 ! "
            "vorbisenc ! mux.",
            clip);
        unknownCodecs = folder / "unknown-codecs.webm";
        // The new codec names are as long as the old ones (5 and 8 bytes), so the sizes and
        // offsets stored in the WebM file stay right.
        writeFile(unknownCodecs,
                  replaced(replaced(readFile(clip), "V_VP8", "V_VPZ"), "A_VORBIS", "A_VORBIZ"));
        tiny = folder / "tiny.wav";
        // Ten samples at 44100 a second, about 0.23 ms of sound.
        encode(
            "audiotestsrc num-buffers=1 samplesperbuffer=10 ! audio/x-raw,rate=44100 ! "
            "wavenc ! filesink name=out",
            tiny);
    }
    ~Made() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

}  // namespace

const MediaFiles& MediaFiles::get() {
    // Initialised once, even with several threads calling. If an encoding throws, the next call
    // starts over.
    static const Made files;
    return files;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // the function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int64_t currentPosition(MediaSeeking& seeking) {
    int64_t current = 0, stop = 0;
    seeking.getPositions(current, stop);
    return current;
}

int64_t waitForPosition(MediaSeeking& seeking, const std::function<bool(int64_t)>& condition,
                        std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const int64_t position = currentPosition(seeking);
        // The condition is tried at least once, even with a limit of zero. The last position is
        // returned on a timeout too, so the caller has to check it.
        if (condition(position) || std::chrono::steady_clock::now() > deadline) return position;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace efir::test
