// The strongest frequency in a sound: reads 16-bit little-endian mono samples at the rate given
// from standard input, and prints the frequency in whole Hz between 50 and 4000 Hz whose
// Goertzel power over the whole input is the largest.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: efir_dominant RATE < samples.s16le\n");
        return 2;
    }
    const double rate = std::atof(argv[1]);
    std::vector<double> samples;
    int16_t sample = 0;
    while (std::fread(&sample, sizeof sample, 1, stdin) == 1) samples.push_back(sample);
    if (samples.empty() || rate <= 0) return 1;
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
    std::printf("%d\n", best);
    return 0;
}
