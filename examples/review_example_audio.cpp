// The observers' recordings of the example: short WAVE files of a tone over
// noise.
#include "examples/review_example_parts.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace lumbrith::review::example {
namespace {

void put_u16(QByteArray& b, quint16 v) {
    b += static_cast<char>(v & 0xff);
    b += static_cast<char>((v >> 8) & 0xff);
}
void put_u32(QByteArray& b, quint32 v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xff);
}

}  // namespace

// A RIFF/WAVE file of 16-bit mono PCM samples.
QByteArray wave_file(const std::vector<qint16>& samples, int rate) {
    const auto data_bytes = static_cast<quint32>(samples.size() * 2);
    QByteArray b;
    b.reserve(static_cast<qsizetype>(44 + data_bytes));
    b += "RIFF";
    put_u32(b, 36 + data_bytes);
    b += "WAVE";
    b += "fmt ";
    put_u32(b, 16);
    put_u16(b, 1);  // PCM
    put_u16(b, 1);  // mono
    put_u32(b, static_cast<quint32>(rate));
    put_u32(b, static_cast<quint32>(rate * 2));  // bytes per second
    put_u16(b, 2);                               // bytes per sample frame
    put_u16(b, 16);                              // bits per sample
    b += "data";
    put_u32(b, data_bytes);
    for (qint16 s : samples) put_u16(b, static_cast<quint16>(s));
    return b;
}

// A voice-band tone over engine noise, faded in and out.
std::vector<qint16> recording_samples(double frequency, Random& random) {
    const int n = static_cast<int>(RECORDING_SECONDS * SAMPLE_RATE);
    const int fade = SAMPLE_RATE / 20;
    std::vector<qint16> samples(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / SAMPLE_RATE;
        const double envelope = std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(n - 1 - i) / fade});
        const double tone = 0.5 * envelope * std::sin(2 * std::numbers::pi * frequency * t);
        const double noise = 0.08 * random.uniform(-1, 1);
        samples[static_cast<std::size_t>(i)] =
            static_cast<qint16>(std::lround(32767 * std::clamp(tone + noise, -1.0, 1.0)));
    }
    return samples;
}

}  // namespace lumbrith::review::example
