/*
 * Synthesises the game's sounds from formulas and writes its tune, both as big-endian file images.
 * For the bank, make() picks a recipe by sound number, render() samples it to 16-bit PCM, and
 * sample_sound_bank() encodes the result and records its offset. For the tune, tune_notes() lays
 * out bars as timed notes and sample_tune() packs them behind a small header. No outside input is
 * read, so the output depends only on the code and its constants.
 */
#include "sample/game/sample_sounds.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "sample/disc/adpcm_encoder.h"
#include "sample/game/sound_bank.h"

namespace {

using namespace sample;

// Samples per second. The encoder call in sample_sound_bank() repeats this figure as a literal, so
// the two must change together.
constexpr double kRate = 32000;

// One rendered sound. loop_start is the sample where the repeating part begins, and stays unset
// for sounds that play once.
struct Synth {
    std::vector<int16_t> pcm;
    std::optional<uint32_t> loop_start;
};

// Calls `wave` once per sample in rising order, which the noise recipes rely on because they carry
// state between calls. Clamping comes before scaling so that loud mixes flatten instead of
// overflowing 16 bits; 0.5 becomes 16384.
std::vector<int16_t> render(uint32_t samples, const std::function<double(double t, uint32_t i)>& wave) {
    std::vector<int16_t> out(samples);
    for (uint32_t i = 0; i < samples; ++i)
        out[i] = static_cast<int16_t>(std::lround(std::clamp(wave(i / kRate, i), -1.0, 1.0) * 32767));
    return out;
}

// A steady tone of harmonics of `hz` (whose period is a whole number of
// samples), one period of lead-in and then a loop of `periods` periods.
Synth looped_tone(double hz, uint32_t periods, std::initializer_list<double> harmonics, double gain) {
    // At 250 Hz the period is 128 samples, so 16 periods give 17 * 128 = 2176 samples with the
    // loop starting at 128. A frequency that doesn't divide the rate evenly would leave a jump
    // where the loop closes.
    const uint32_t period = static_cast<uint32_t>(std::lround(kRate / hz));
    return {render(period * (periods + 1),
                   [&](double t, uint32_t) {
                       double v = 0;
                       int k = 1;
                       for (double a : harmonics) v += a * std::sin(2 * M_PI * hz * k++ * t);
                       return gain * v;
                   }),
            period};
}

// Noise from a fixed seed: the same bytes on every build.
struct Noise {
    uint32_t seed = 0x1234567;
    double next() {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits of the seed, divided by 2^23, give 0 up to just under 2; subtracting 1
        // centres that on zero.
        return double(seed >> 8) / double(1u << 23) - 1.0;
    }
};

// Notes one after another, each `note_seconds` long with a short decay.
std::vector<int16_t> arpeggio(std::initializer_list<double> notes_hz, double note_seconds, double gain) {
    const std::vector<double> hz(notes_hz);
    // The extra 1.5 note lengths let the last note ring on: two notes of 0.08 s take 3.5 * 0.08 s,
    // about 8960 samples.
    const uint32_t samples = static_cast<uint32_t>((hz.size() + 1.5) * note_seconds * kRate);
    return render(samples, [&](double t, uint32_t) {
        double v = 0;
        for (size_t n = 0; n < hz.size(); ++n) {
            const double u = t - n * note_seconds;
            // Only notes yet to start are skipped; earlier ones keep sounding under the later
            // ones.
            if (u < 0) continue;
            // The level rises over the first 2.5 ms, which avoids a click, then decays
            // exponentially.
            const double env = std::min(1.0, u * 400) * std::exp(-u * 7);
            v += env * (std::sin(2 * M_PI * hz[n] * u) + 0.3 * std::sin(4 * M_PI * hz[n] * u));
        }
        return gain * v;
    });
}

// An unknown sound number yields an empty Synth with no samples.
Synth make(uint32_t sound) {
    switch (sound) {
    case kSoundBass:
        return looped_tone(kBassSoundHz, 16, {1.0, 0.45, 0.2, 0.1}, 0.55);
    case kSoundLead:
        return looped_tone(kLeadSoundHz, 64, {1.0, 0.35, 0.3, 0.12, 0.15, 0.05}, 0.5);
    case kSoundPad: {
        // Two tones 1.95 Hz apart beat slowly; the loop holds exactly one beat.
        const double beat = kRate / 16384;
        const uint32_t lead_in = 128;
        // The loop closes smoothly only if kPadSoundHz is itself a whole multiple of `beat`; both
        // tones and their harmonics then complete whole cycles in 16384 samples.
        Synth s{render(lead_in + 16384,
                       [&](double t, uint32_t) {
                           double v = 0;
                           for (int k = 1; k <= 4; ++k)
                               v += (1.0 / k) * (std::sin(2 * M_PI * kPadSoundHz * k * t) +
                                                 std::sin(2 * M_PI * (kPadSoundHz + beat) * k * t));
                           return 0.3 * v;
                       }),
                lead_in};
        return s;
    }
    case kSoundKick:
        return {render(7000, [](double t, uint32_t) {
            // This is the integral of a pitch falling from 150 Hz towards 45 Hz, 45 + 105 *
            // exp(-25t). Multiplying the momentary pitch by t instead would give a different
            // sweep.
            const double phase = 2 * M_PI * (45 * t + (150 - 45) / 25.0 * (1 - std::exp(-25 * t)));
            return 0.95 * std::exp(-t * 12) * std::sin(phase);
        })};
    case kSoundSnare: {
        Noise noise;
        return {render(5000, [&](double t, uint32_t) {
            return std::exp(-t * 25) * (0.6 * noise.next() + 0.4 * std::sin(2 * M_PI * 190 * t));
        })};
    }
    case kSoundHat: {
        Noise noise;
        double last = 0;
        return {render(1800, [&](double t, uint32_t) {
            const double n = noise.next(), high = n - last;  // a first difference: the highs
            last = n;
            return 0.5 * std::exp(-t * 60) * high;
        })};
    }
    case kSoundSfxStart:
        return {arpeggio({523.25, 659.26, 783.99, 1046.5}, 0.07, 0.35)};
    case kSoundSfxJump:
        return {render(5600, [](double t, uint32_t) {
            // Again an integrated pitch: after 5600 samples, 0.175 s, it has reached 300 + 3500 *
            // 0.175 = 912.5 Hz.
            const double phase = 2 * M_PI * (300 * t + 0.5 * 3500 * t * t);  // 300 Hz rising 3500 Hz a second
            return 0.5 * std::min(1.0, t * 300) * std::exp(-t * 12) * (std::sin(phase) + 0.25 * std::sin(2 * phase));
        })};
    case kSoundSfxCollect:
        return {arpeggio({987.77, 1318.5}, 0.08, 0.45)};
    case kSoundSfxSave:
        return {arpeggio({1046.5, 783.99, 659.26, 1046.5}, 0.12, 0.35)};
    }
    return {};
}

// High byte first, dropping bits above the low 16. The vector must already reach past the bytes
// written.
void put16(std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}
void put32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
    put16(b, at, v >> 16);
    put16(b, at + 2, v & 0xFFFF);
}

// The tune: an intro bar of bass alone, then eight bars that repeat.
struct Note {
    uint16_t step;
    uint8_t track, note, length, velocity;
};

std::vector<Note> tune_notes() {
    std::vector<Note> notes;
    for (uint16_t s = 0; s < 16; s += 4) notes.push_back({s, kTrackBass, kTuneFirstNote, 3, 110});

    struct Bar {
        uint8_t root;                  // bass
        uint8_t chord[3];              // pad
        // Track and velocity are left 0 here, and the loop below supplies the real ones.
        std::vector<Note> melody;      // lead: step within the bar, note, length
    };
    const Bar bars[8] = {
        {45, {57, 60, 64}, {{0, 0, 76, 4, 0}, {4, 0, 72, 2, 0}, {6, 0, 74, 2, 0}, {8, 0, 76, 6, 0}, {14, 0, 74, 2, 0}}},
        {41, {53, 57, 60}, {{0, 0, 72, 4, 0}, {4, 0, 69, 4, 0}, {8, 0, 72, 2, 0}, {10, 0, 74, 2, 0}, {12, 0, 72, 4, 0}}},
        {48, {55, 60, 64}, {{0, 0, 67, 4, 0}, {4, 0, 72, 4, 0}, {8, 0, 76, 4, 0}, {12, 0, 79, 4, 0}}},
        {43, {55, 59, 62}, {{0, 0, 79, 6, 0}, {6, 0, 77, 2, 0}, {8, 0, 74, 8, 0}}},
        {45, {57, 60, 64}, {{0, 0, 76, 4, 0}, {4, 0, 81, 4, 0}, {8, 0, 79, 2, 0}, {10, 0, 76, 2, 0}, {12, 0, 72, 4, 0}}},
        {41, {53, 57, 60}, {{0, 0, 77, 4, 0}, {4, 0, 76, 2, 0}, {6, 0, 74, 2, 0}, {8, 0, 72, 4, 0}, {12, 0, 69, 4, 0}}},
        {43, {55, 59, 62}, {{0, 0, 71, 4, 0}, {4, 0, 74, 4, 0}, {8, 0, 79, 4, 0}, {12, 0, 77, 2, 0}, {14, 0, 74, 2, 0}}},
        {40, {52, 56, 59}, {{0, 0, 76, 8, 0}, {8, 0, 80, 4, 0}, {12, 0, 83, 4, 0}}},
    };
    for (uint16_t b = 0; b < 8; ++b) {
        // Bar 0 starts at step 16, after the intro, and bar 7 at step 128, ending at 144 where the
        // tune loops.
        const uint16_t bar = static_cast<uint16_t>(16 * (b + 1));
        const Bar& x = bars[b];
        for (uint16_t s : {0, 4, 6, 8, 12, 14}) {
            // The bass leaps an octave on steps 6 and 14, played more softly.
            const bool octave = s == 6 || s == 14;
            notes.push_back({static_cast<uint16_t>(bar + s), kTrackBass, static_cast<uint8_t>(x.root + (octave ? 12 : 0)),
                             static_cast<uint8_t>(s % 8 == 0 ? 3 : 1), static_cast<uint8_t>(octave ? 80 : 110)});
        }
        // Lasting 15 of 16 steps, a chord ends just before the next bar's begins.
        for (uint8_t n : x.chord) notes.push_back({bar, kTrackPad, n, 15, 90});
        for (const Note& m : x.melody)
            notes.push_back({static_cast<uint16_t>(bar + m.step), kTrackLead, m.note, m.length, 100});
        for (uint16_t s = 0; s < 16; s += 2)
            notes.push_back({static_cast<uint16_t>(bar + s), kTrackDrums, kDrumHat, 1, static_cast<uint8_t>(s % 4 ? 60 : 90)});
        for (uint16_t s : {0, 8, 10}) notes.push_back({static_cast<uint16_t>(bar + s), kTrackDrums, kDrumKick, 1, 120});
        for (uint16_t s : {4, 12}) notes.push_back({static_cast<uint16_t>(bar + s), kTrackDrums, kDrumSnare, 1, 100});
    }
    // Notes were added instrument by instrument, so they need sorting by time. A stable sort keeps
    // notes on the same step in the order they were added, which fixes the file's bytes.
    std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.step < b.step; });
    return notes;
}

}  // namespace

std::vector<int16_t> sample_sound_pcm(uint32_t sound) { return make(sound).pcm; }

std::vector<uint8_t> sample_sound_bank() {
    // Header of magic and count, then one 32-bit offset per sound, filled in as each sound is
    // placed.
    std::vector<uint8_t> bank(8 + 4 * kSoundCount, 0);
    put32(bank, 0, kSoundBankMagic);
    put32(bank, 4, kSoundCount);
    for (uint32_t s = 0; s < kSoundCount; ++s) {
        // Rounds up to a multiple of 32, so 70 becomes 96. This must precede the offset write,
        // which takes the padded size as the sound's position from the start of the bank.
        bank.resize((bank.size() + 31) & ~size_t{31}, 0);
        put32(bank, 8 + 4 * s, static_cast<uint32_t>(bank.size()));
        const Synth synth = make(s);
        const std::vector<uint8_t> encoded = adpcm_encode(synth.pcm, 32000, synth.loop_start);
        bank.insert(bank.end(), encoded.begin(), encoded.end());
    }
    bank.resize((bank.size() + 31) & ~size_t{31}, 0);
    return bank;
}

std::vector<uint8_t> sample_tune() {
    using namespace tune_file;
    const std::vector<Note> notes = tune_notes();
    std::vector<uint8_t> tune(kEvents + kEventSize * notes.size(), 0);
    put32(tune, kMagic, kTuneMagic);
    put16(tune, kFramesPerStep, 25);  // 125 ms: 120 beats a minute
    // The loop starts after the intro bar, so that bar is heard once, and ends at step 144 after
    // the eighth repeating bar.
    put16(tune, kLoopStart, 16);
    put16(tune, kLoopEnd, 16 * 9);
    // The count field holds 16 bits; the tune as written has 215 notes.
    put16(tune, kEventCount, static_cast<uint32_t>(notes.size()));
    for (size_t i = 0; i < notes.size(); ++i) {
        const uint32_t at = kEvents + static_cast<uint32_t>(i) * kEventSize;
        put16(tune, at + kEventStep, notes[i].step);
        tune[at + kEventTrack] = notes[i].track;
        tune[at + kEventNote] = notes[i].note;
        tune[at + kEventLength] = notes[i].length;
        tune[at + kEventVelocity] = notes[i].velocity;
    }
    return tune;
}
