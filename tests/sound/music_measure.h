// Measures of PCM for the sound tests: level and the strongest frequency.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace fixture {

// Root mean square of interleaved stereo samples over frames [from, to).
inline double rmsOf(const std::vector<int16_t>& stereo, size_t from, size_t to) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = 2 * from; i < 2 * to && i < stereo.size(); ++i, ++n) sum += double(stereo[i]) * stereo[i];
    return n ? std::sqrt(sum / double(n)) : 0;
}

// The frequency (Hz, in steps of 2 Hz from lo to hi) with the most energy in frames
// [from, from + count) of 44.1 kHz stereo, left and right summed.
inline double peakFrequency(const std::vector<int16_t>& stereo, size_t from, size_t count,
                            double lo = 100, double hi = 2000) {
    double best = 0, bestPower = -1;
    for (double f = lo; f <= hi; f += 2) {
        // Goertzel's recurrence at f.
        const double w = 2 * M_PI * f / 44100, coefficient = 2 * std::cos(w);
        double s1 = 0, s2 = 0;
        for (size_t i = from; i < from + count && 2 * i + 1 < stereo.size(); ++i) {
            const double x = double(stereo[2 * i]) + stereo[2 * i + 1];
            const double s = x + coefficient * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        if (power > bestPower) bestPower = power, best = f;
    }
    return best;
}

}  // namespace fixture
