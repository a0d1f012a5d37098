#pragma once
// How the simulated card is set up. The defaults are a card as a user would have it; tests
// set up exactly the situation they need.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Crossbar.h"
#include "platform/TvSoundModes.h"

namespace efir::sim {

struct FmStation {
    int32_t frequency;  // 10 kHz units
    std::string name;
    // What it sends by RDS (ASCII, up to 8 and 64 characters); empty: no RDS.
    std::string rdsName = {};
    std::string radioText = {};
};

// The sound a TV station sends.
inline constexpr TvSubchannels kMonoSound{.mono = true};
inline constexpr TvSubchannels kStereoSound{.stereo = true};
inline constexpr TvSubchannels kTwoLanguages{.lang1 = true, .lang2 = true};

struct TvStation {
    int32_t channel;
    std::string name;
    TvSubchannels sound = kMonoSound;
};

struct SimConfig {
    // Friendly names of the two device categories, in enumeration order. Each tuner device
    // is a tuner of its own; the first is the card's, whose channel the picture shows, and
    // later ones stand for other cards' tuners.
    std::vector<std::string> videoInputs{"Conexant Capture (simulated)"};
    std::vector<std::string> tuners{"Conexant TV Tuner (simulated)"};

    // Capture filter: pins in the driver's order (0 analogue video in, 1 video out, then
    // more); fewer than two pins, or none of the media types, are driver faults to test.
    int pinCount = 4;
    bool outputHasMediaTypes = true;
    bool hasAnalogVideoDecoder = true;
    bool hasPropertyPages = true;
    bool hasKsObject = true;

    // Crossbar: none, or the physical types of its output and input pins.
    bool hasCrossbar = true;
    std::vector<int32_t> crossbarOutputs{PhysConn_Video_VideoDecoder, PhysConn_Audio_AudioDecoder};
    std::vector<int32_t> crossbarInputs{PhysConn_Video_Tuner, PhysConn_Video_Composite,
                                        PhysConn_Video_SVideo, PhysConn_Audio_Tuner,
                                        PhysConn_Audio_Line};

    // TV stations on the air, and how long AutoTune looks at each channel.
    // Names are drawn on the test card with the card's own Latin bitmap font.
    std::vector<TvStation> tvStations{{1, "PERVY", kStereoSound},
                                      {3, "ROSSIYA", kStereoSound},
                                      {6, "NTV"},
                                      {8, "KULTURA", kTwoLanguages},
                                      {11, "STS", kStereoSound},
                                      {21, "TNT"},
                                      {27, "REN TV", kStereoSound},
                                      {33, "ZVEZDA"},
                                      {39, "SPORT", kTwoLanguages},
                                      {44, "DETSKY"},
                                      {49, "MUZYKA", kStereoSound},
                                      {51, "NOVOSTI"},
                                      {57, "KINO", kTwoLanguages}};
    int autoTuneMilliseconds = 20;
    // How long after a tune the tuner reports the station's sound, as real tuners do late.
    int soundLockMilliseconds = 300;

    // FM stations on the air.
    std::vector<FmStation> fmStations{
        {6680, "Радио Ретро", "RETRO", "Golden hits of the seventies, all night long"},
        {7010, "Маяк", "MAYAK", "News at the top of every hour"},
        {8830, "Ретро FM", "RETRO FM", "The best of the eighties and nineties on Retro FM 88.3"},
        {10170, "Европа Плюс", "EUROPA+", "Europa Plus: the chart of the week, live"},
        {10660, "Радио Рекорд", "RECORD", "Radio Record: dance music non-stop"}};

    // Device requests: request k (counting from 1 over the card's life) fails with the error;
    // request k stays pending until waited for; the device is gone.
    int failRequest = 0;
    uint32_t failError = 31;  // ERROR_GEN_FAILURE
    int pendingRequest = 0;
    bool deviceRemoved = false;

    // Frames at 25 a second on a thread of their own; off in tests that pull frames.
    bool frameThread = true;
    // Sound to the default output; off in tests.
    bool audioOutput = true;
    // --sim-interlaced: each frame's bottom field shows the picture a frame later.
    bool interlaced = false;
    // --sim-sync: the sync test card. The frame taken on each whole second of the card's clock
    // is all white, and TV sound is silent but for a 1 kHz beep of 40 ms from that instant.
    bool syncTestCard = false;
    // How fast the clock of the card's sound capture runs, in parts per million: it takes that
    // many more samples a second than the rate it says.
    int soundClockPpm = 0;
    // --sim-trace FILE
    std::string tracePath;
    // Every trace line also kept in memory, for tests that read them; off in the program, which
    // would otherwise grow with every event of a long run.
    bool traceInMemory = true;
};

}  // namespace efir::sim
