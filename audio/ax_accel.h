// The per-voice sample fetcher: reads ARAM at the PB's current address,
// decodes ADPCM or PCM, and follows frame headers, loops and the end address.
// Defined here so the resampler's fetch loop inlines it.
#pragma once

#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "audio/ax_mixer.h"
#include "audio/ax_pb.h"
#include "hw/audio_dsp.h"

// ADPCM samples worked out ahead of the predictor's chain: per sample, the
// term the nibble adds to the predictor's sum ((nibble * scale) << 11, with
// the rounding 0x400) and the predictor pair; where the history restarts from
// the loop's; and how many are decoded before the voice ends.
struct AdpcmPlan {
    static constexpr int kMax = 4 * kAxSubFrame;  // the most a sub-frame fetches at once
    static constexpr int kRun = 16;               // a run writes a whole frame's entries
    int32_t term[kMax + kRun];
    int16_t c0[kMax + kRun], c1[kMax + kRun];
    int16_t resets[kMax];  // before these samples (ascending)
    int reset_count;
    int decoded;
};
struct AdpcmChain;

class Accel {
public:
    // Takes the fetch state from the PB copy; `store` puts it back, with the
    // end of a voice and the stream's loop count.
    explicit Accel(uint16_t* pb);
    void store() const;

    // The next decoded sample; 0 once a non-looping voice has ended.
    int16_t sample();
    // The next n samples, as `sample` gives them one by one; ADPCM takes a
    // short way: planned first, then decoded by the predictor's chain alone.
    void fill(int16_t* out, int n);

    // The short way's steps, which `accel_fill_lockstep` runs for several voices.
    bool plannable(int n) const;
    void plan(AdpcmPlan& p, int n);
    AdpcmChain chain(const AdpcmPlan& p, int16_t* out) const;
    void finish(AdpcmChain& c, int n);

private:
    uint8_t byte(uint32_t address) const { return aram_[address & aram_mask_]; }
    void set_pred_scale(uint16_t value);
    int16_t decode(uint32_t raw);
    uint32_t advance();
    int short_run() const;
    uint64_t frame_nibbles(uint32_t cur) const;

    // Fetching only reads the PB: nothing written through a pointer can make
    // the compiler reload this state, so a local copy lives in registers.
    uint16_t* pb_;
    const uint8_t* aram_;
    uint32_t aram_mask_;
    uint32_t loop_, end_, cur_;
    uint16_t format_;
    uint16_t pred_scale_ = 0;
    int64_t yn1_, yn2_;  // 16-bit values, kept wide for the decoder's multiplies
    int16_t gain_;
    int64_t c0_ = 0, c1_ = 0;  // the predictor pair pred_scale_ selects
    bool looping_, stream_;
    uint16_t loop_pred_scale_;
    int64_t loop_yn1_, loop_yn2_;
    uint16_t stream_loops_ = 0;
    bool done_ = false;
    bool looped_ = false;  // the last `advance` restarted the history from the loop's
};

namespace ax_detail {

enum Format : uint16_t { kAdpcm = 0, kPcmNoIncrement = 1 };

inline uint32_t pb_address(const uint16_t* pb, int word) { return uint32_t{pb[word]} << 16 | pb[word + 1]; }

// Shift applied to PCM gain and history products, by the format's gain field.
inline constexpr int kGainShift[4] = {11, 0, 16, 11};

// Without ARAM every fetch reads this zero byte.
inline constexpr uint8_t kNoAram = 0;

}  // namespace ax_detail

inline Accel::Accel(uint16_t* pb)
    : pb_(pb),
      loop_(ax_detail::pb_address(pb, pbw::kLoopAddr) & 0x3FFFFFFF),
      end_(ax_detail::pb_address(pb, pbw::kEndAddr) & 0x3FFFFFFF),
      cur_(ax_detail::pb_address(pb, pbw::kCurAddr) & ~0x40000000u),
      format_(pb[pbw::kFormat]),
      yn1_(static_cast<int16_t>(pb[pbw::kYn1])),
      yn2_(static_cast<int16_t>(pb[pbw::kYn2])),
      gain_(static_cast<int16_t>(pb[pbw::kGain])),
      looping_(pb[pbw::kLoopFlag] != 0),
      stream_(pb[pbw::kStream] == 1),
      loop_pred_scale_(pb[pbw::kLoopPredScale] & 0x7F),
      loop_yn1_(static_cast<int16_t>(pb[pbw::kLoopYn1])),
      loop_yn2_(static_cast<int16_t>(pb[pbw::kLoopYn2])) {
    aram_ = aram_bytes(aram_mask_);
    if (!aram_) aram_ = &ax_detail::kNoAram;
    set_pred_scale(pb[pbw::kPredScale] & 0x7F);
}

inline void Accel::store() const {
    pb_[pbw::kCurAddr] = static_cast<uint16_t>(cur_ >> 16);
    pb_[pbw::kCurAddr + 1] = static_cast<uint16_t>(cur_);
    pb_[pbw::kPredScale] = pred_scale_;
    pb_[pbw::kYn1] = static_cast<uint16_t>(yn1_);
    pb_[pbw::kYn2] = static_cast<uint16_t>(yn2_);
    if (done_) pb_[pbw::kRunning] = 0;
    pb_[pbw::kStreamLoops] = static_cast<uint16_t>(pb_[pbw::kStreamLoops] + stream_loops_);
}

inline void Accel::set_pred_scale(uint16_t value) {
    pred_scale_ = value;
    const int pair = (value >> 4) & 7;
    c0_ = static_cast<int16_t>(pb_[pbw::kAdpcmCoefs + 2 * pair]);
    c1_ = static_cast<int16_t>(pb_[pbw::kAdpcmCoefs + 2 * pair + 1]);
}

inline int16_t Accel::sample() {
    if (done_) return 0;
    uint32_t raw = 0;
    switch (format_ & 3) {
    case 0: {
        const uint8_t b = byte(cur_ >> 1);
        raw = (cur_ & 1) ? b & 0xF : b >> 4;
        break;
    }
    case 1:
        raw = byte(cur_);
        break;
    case 2:
        raw = uint32_t{byte(cur_ * 2)} << 8 | byte(cur_ * 2 + 1);
        break;
    default:  // no sample data: the decoder runs on zeros
        break;
    }
    const int16_t out = decode(raw);
    cur_ = advance() & ~0x40000000u;
    return out;
}

// How many samples from here take the short way: ADPCM nibbles up to the one
// before the next frame header, and short of the end's window (where
// `advance` has work to do).
inline int Accel::short_run() const {
    if ((format_ & 15) != 0 || done_ || cur_ - (end_ - 2) <= 2) return 0;
    const uint32_t in_frame = 15 - (cur_ & 15);
    const uint32_t to_end = (end_ - 2) - cur_;  // below 2^31 only while the end lies ahead
    return static_cast<int>(to_end < in_frame ? to_end : in_frame);
}

// The sixteen nibbles of the ADPCM frame holding nibble `cur`, from that one
// on, nibble k at bits 4k (a run stays inside its frame).
inline uint64_t Accel::frame_nibbles(uint32_t cur) const {
    if (aram_mask_ < 7) return 0;  // no ARAM: every byte reads zero
    uint64_t bytes;
    std::memcpy(&bytes, aram_ + ((cur >> 1) & aram_mask_ & ~7u), sizeof bytes);
    // Each byte holds its first nibble on top: swap them so nibble order is bit order.
    constexpr uint64_t kLow = 0x0F0F0F0F0F0F0F0Full;
    return (((bytes >> 4) & kLow) | ((bytes & kLow) << 4)) >> (4 * (cur & 15));
}

// A plan's entries for sixteen nibbles (bit order): each one's term, and the
// predictor pair. SSE2, which every x86-64 host has.
inline void plan_frame(AdpcmPlan& p, int i, uint64_t nibbles, int scale_shift, int16_t c0, int16_t c1) {
    const __m128i x = _mm_cvtsi64_si128(static_cast<int64_t>(nibbles));
    const __m128i top = _mm_set1_epi8(static_cast<char>(0xF0));
    // Bytes 0..15: nibble j in the top four bits of byte j.
    const __m128i ordered = _mm_unpacklo_epi8(_mm_and_si128(_mm_slli_epi16(x, 4), top), _mm_and_si128(x, top));
    const __m128i zero = _mm_setzero_si128();
    const __m128i words[2] = {_mm_unpacklo_epi8(zero, ordered), _mm_unpackhi_epi8(zero, ordered)};
    // Nibble in the top four bits of a 32-bit lane; an arithmetic shift leaves nibble << (scale + 11).
    const __m128i shift = _mm_cvtsi32_si128(17 - scale_shift);
    const __m128i rounding = _mm_set1_epi32(0x400);
    auto* term = reinterpret_cast<__m128i*>(p.term + i);
    for (int h = 0; h < 2; ++h) {
        const __m128i first = _mm_sra_epi32(_mm_unpacklo_epi16(zero, words[h]), shift);
        const __m128i second = _mm_sra_epi32(_mm_unpackhi_epi16(zero, words[h]), shift);
        _mm_storeu_si128(term + 2 * h, _mm_add_epi32(first, rounding));
        _mm_storeu_si128(term + 2 * h + 1, _mm_add_epi32(second, rounding));
    }
    const __m128i pair0 = _mm_set1_epi16(c0), pair1 = _mm_set1_epi16(c1);
    for (int h = 0; h < 2; ++h) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p.c0 + i) + h, pair0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p.c1 + i) + h, pair1);
    }
}

// The next n <= AdpcmPlan::kMax samples, worked out without the predictor's
// chain: everything a sample's decoding needs that does not wait on the
// samples before it. Runs inside a frame take their nibbles from one word and
// write a whole frame's worth (the plan has room past n); the samples that
// meet a header, a loop or the end take `advance`, one at a time.
inline void Accel::plan(AdpcmPlan& p, int n) {
    const int64_t y1 = yn1_, y2 = yn2_;  // the chain starts from these; `advance` may restart them
    p.reset_count = 0;
    int i = 0;
    while (i < n && !done_) {
        const int run = short_run();
        const auto c0 = static_cast<int16_t>(c0_), c1 = static_cast<int16_t>(c1_);
        if (run > 0) {
            plan_frame(p, i, frame_nibbles(cur_), pred_scale_ & 15, c0, c1);
            // The rest of the frame, its last nibble too when the end's window lies beyond
            // it: `advance` then just takes the next frame's header.
            const uint32_t frame_left = 16 - (cur_ & 15);
            if ((end_ - 2) - cur_ >= frame_left && static_cast<uint32_t>(n - i) >= frame_left) {
                i += static_cast<int>(frame_left);
                cur_ += frame_left;
                set_pred_scale(byte(cur_ >> 1) & 0x7F);
                cur_ = (cur_ + 2) & ~0x40000000u;
                continue;
            }
            const int k = run < n - i ? run : n - i;
            cur_ += k;
            i += k;
        } else {
            const uint8_t b = byte(cur_ >> 1);
            const int32_t nibble = static_cast<int32_t>(static_cast<uint32_t>((cur_ & 1) ? b : b >> 4) << 28) >> 28;
            p.term[i] = nibble * (1 << (pred_scale_ & 15)) * 2048 + 0x400;
            p.c0[i] = c0;
            p.c1[i] = c1;
            looped_ = false;
            cur_ = advance() & ~0x40000000u;
            ++i;
            if (looped_) p.resets[p.reset_count++] = static_cast<int16_t>(i);
        }
    }
    p.decoded = i;
    yn1_ = y1;
    yn2_ = y2;
}

// A plan's decoding in progress: the chain's state, and the next sample at
// which something other than the chain happens (a loop's history or the end).
struct AdpcmChain {
    const AdpcmPlan& p;
    int16_t* out;
    int64_t y1, y2;
    int64_t loop_y1, loop_y2;
    int i = 0, next_reset = 0;

    // Restarts the history where a loop asks for it; returns the samples to the next such event.
    int settle() {
        while (next_reset < p.reset_count && p.resets[next_reset] == i) {
            y1 = loop_y1;
            y2 = loop_y2;
            ++next_reset;
        }
        return (next_reset < p.reset_count ? p.resets[next_reset] : p.decoded) - i;
    }
    // The decoder's step: ((c0 yn1 + c1 yn2 + 0x400) >> 11) + nibble * scale, saturated.
    int16_t step(int j) {
        const int64_t o = ax_saturate_chained((p.c0[j] * y1 + (p.c1[j] * y2 + p.term[j])) >> 11);
        y2 = y1;
        y1 = o;
        return static_cast<int16_t>(o);
    }
    void run(int k) {
        for (const int end = i + k; i < end; ++i) out[i] = step(i);
    }
    // Two chains a sample of each in turn: they do not wait on each other, so the core overlaps them.
    static void run_pair(AdpcmChain& a, AdpcmChain& b, int k) {
        for (int j = 0; j < k; ++j) {
            a.out[a.i + j] = a.step(a.i + j);
            b.out[b.i + j] = b.step(b.i + j);
        }
        a.i += k;
        b.i += k;
    }
};

inline AdpcmChain Accel::chain(const AdpcmPlan& p, int16_t* out) const {
    return AdpcmChain{p, out, yn1_, yn2_, loop_yn1_, loop_yn2_};
}

inline void Accel::finish(AdpcmChain& c, int n) {
    for (int k = c.settle(); k > 0; k = c.settle()) c.run(k);
    for (int j = c.p.decoded; j < n; ++j) c.out[j] = 0;  // the voice ended
    yn1_ = c.y1;
    yn2_ = c.y2;
}

inline bool Accel::plannable(int n) const { return (format_ & 15) == 0 && n <= AdpcmPlan::kMax; }

inline void Accel::fill(int16_t* out, int n) {
    if (!plannable(n)) {
        for (int i = 0; i < n; ++i) out[i] = sample();
        return;
    }
    AdpcmPlan p;
    plan(p, n);
    AdpcmChain c = chain(p, out);
    finish(c, n);
}

// Fills out[v] with the next n[v] samples of each fetcher, as `sample` gives
// them: every ADPCM voice is planned, then their chains decode two at a time.
template <int G>
inline void accel_fill_lockstep(Accel (&accels)[G], int16_t* const (&out)[G], const int (&n)[G]) {
    AdpcmPlan plans[G];
    int planned[G], count = 0;
    for (int v = 0; v < G; ++v) {
        if (accels[v].plannable(n[v])) {
            accels[v].plan(plans[v], n[v]);
            planned[count++] = v;
        } else {
            accels[v].fill(out[v], n[v]);
        }
    }
    int k = 0;
    for (; k + 1 < count; k += 2) {
        const int va = planned[k], vb = planned[k + 1];
        AdpcmChain a = accels[va].chain(plans[va], out[va]), b = accels[vb].chain(plans[vb], out[vb]);
        for (;;) {
            const int to_a = a.settle(), to_b = b.settle();
            const int both = to_a < to_b ? to_a : to_b;
            if (both <= 0) break;
            AdpcmChain::run_pair(a, b, both);
        }
        accels[va].finish(a, n[va]);
        accels[vb].finish(b, n[vb]);
    }
    if (k < count) {
        AdpcmChain c = accels[planned[k]].chain(plans[planned[k]], out[planned[k]]);
        accels[planned[k]].finish(c, n[planned[k]]);
    }
}

inline int16_t Accel::decode(uint32_t raw) {
    int16_t out;
    if (((format_ >> 2) & 3) == ax_detail::kAdpcm) {
        const int32_t nibble = static_cast<int32_t>(raw << 28) >> 28;
        const int32_t n = nibble * (1 << (pred_scale_ & 15));
        out = ax_saturate(((c0_ * yn1_ + c1_ * yn2_ + 0x400) >> 11) + n);
    } else {
        // 8-bit values stay unsigned; the 16-bit result wraps like the hardware's.
        const int32_t s = (format_ & 3) == 1 ? static_cast<int32_t>(raw) : static_cast<int16_t>(raw);
        const int shift = ax_detail::kGainShift[(format_ >> 4) & 3];
        out = static_cast<int16_t>((int64_t{gain_} * s >> shift) + (c0_ * yn1_ >> shift) + (c1_ * yn2_ >> shift));
    }
    yn2_ = yn1_;
    yn1_ = out;
    return out;
}

// The address after the current one, with ADPCM frame headers, odd end
// addresses and the loop or end of the voice applied.
inline uint32_t Accel::advance() {
    const uint16_t decoding = (format_ >> 2) & 3;
    uint32_t next = cur_ + (decoding == ax_detail::kPcmNoIncrement ? 0 : 1);
    bool header_skipped = false;
    if (decoding == ax_detail::kAdpcm) {
        if ((end_ & 15) == 0 && next == end_) {
            next = loop_ + 1;
        } else if ((end_ & 15) == 1 && cur_ == end_ - 2) {
            next = loop_;
        } else if ((next & 15) == 0) {
            set_pred_scale(byte(next >> 1) & 0x7F);
            next += 2;
            header_skipped = true;
        }
    }
    if (next != end_ + (header_skipped ? 3 : 1)) return next;
    if (!looping_) {
        done_ = true;
        return loop_;
    }
    set_pred_scale(loop_pred_scale_);
    if (!stream_) {
        yn1_ = loop_yn1_;
        yn2_ = loop_yn2_;
        looped_ = true;
    } else {
        ++stream_loops_;
    }
    return loop_;
}
