// The strongest frequency in a sound: reads 16-bit little-endian mono samples at the rate given
// from standard input, and prints the frequency in whole Hz between 50 and 4000 Hz whose
// Goertzel power over the whole input is the largest. With a length in seconds as well, it
// prints one such frequency a line for each whole piece of that length (0 for a silent piece),
// so a melody can be read note by note.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <span>
#include <vector>

namespace {

int dominant(std::span<const double> samples, double rate) {
    int best = 0;
    double bestPower = 0;
    for (int hz = 50; hz <= 4000; ++hz) {
        const double coefficient = 2 * std::cos(2 * std::numbers::pi * hz / rate);
        double s1 = 0, s2 = 0;
        for (const double x : samples) {
            const double s0 = x + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        if (power > bestPower) {
            bestPower = power;
            best = hz;
        }
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: efir_dominant RATE [PIECE_SECONDS] < samples.s16le\n");
        return 2;
    }
    const double rate = std::atof(argv[1]);
    std::vector<double> samples;
    int16_t sample = 0;
    while (std::fread(&sample, sizeof sample, 1, stdin) == 1) samples.push_back(sample);
    if (samples.empty() || rate <= 0) return 1;
    if (argc == 2) {
        std::printf("%d\n", dominant(samples, rate));
        return 0;
    }
    const auto piece = static_cast<std::size_t>(std::atof(argv[2]) * rate);
    if (piece == 0) return 2;
    const std::span<const double> all(samples);
    for (std::size_t at = 0; at + piece <= all.size(); at += piece)
        std::printf("%d\n", dominant(all.subspan(at, piece), rate));
    return 0;
}
