// The per-voice sample fetcher: reads ARAM at the PB's current address,
// decodes ADPCM or PCM, and follows frame headers, loops and the end address.
// Defined here so the resampler's fetch loop inlines it.
#pragma once

#include <cstdint>
#include <cstring>

#include "audio/ax_mixer.h"
#include "audio/ax_pb.h"
#include "hw/audio_dsp.h"

class Accel {
public:
    // Takes the fetch state from the PB copy; `store` puts it back, with the
    // end of a voice and the stream's loop count.
    explicit Accel(uint16_t* pb);
    void store() const;

    // The next decoded sample; 0 once a non-looping voice has ended.
    int16_t sample();
    // The next n samples, as `sample` gives them one by one; runs of nibbles
    // inside an ADPCM frame take a short way, with the decoder in locals.
    void fill(int16_t* out, int n);
    // The same for two fetchers, their decoders' chains overlapped.
    static void fill_pair(Accel& a, int16_t* out_a, int n_a, Accel& b, int16_t* out_b, int n_b);

private:
    uint8_t byte(uint32_t address) const { return aram_[address & aram_mask_]; }
    void set_pred_scale(uint16_t value);
    int16_t decode(uint32_t raw);
    uint32_t advance();
    int short_run() const;
    uint64_t frame_nibbles(uint32_t cur) const;
    void decode_run(int16_t* out, int n);
    static void decode_runs(Accel& a, int16_t* out_a, Accel& b, int16_t* out_b, int n);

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

// The eight bytes of the ADPCM frame holding nibble `cur`, as one word with
// that nibble at the top: a run then takes each nibble from the top and
// shifts the next one up (a run stays inside its frame).
inline uint64_t Accel::frame_nibbles(uint32_t cur) const {
    if (aram_mask_ < 7) return 0;  // no ARAM: every byte reads zero
    uint64_t word;
    std::memcpy(&word, aram_ + ((cur >> 1) & aram_mask_ & ~7u), sizeof word);
    return __builtin_bswap64(word) << (4 * (cur & 15));
}

// n nibbles of the current frame, with the decoder's state in locals.
inline void Accel::decode_run(int16_t* out, int n) {
    uint64_t nibbles = frame_nibbles(cur_);
    int64_t y1 = yn1_, y2 = yn2_;
    const int64_t c0 = c0_, c1 = c1_;
    const int32_t scale = 1 << (pred_scale_ & 15);
    for (int i = 0; i < n; ++i) {
        const auto nibble = static_cast<int32_t>(static_cast<int64_t>(nibbles) >> 60);
        nibbles <<= 4;
        const int16_t o = ax_saturate(((c0 * y1 + c1 * y2 + 0x400) >> 11) + nibble * scale);
        y2 = y1;
        y1 = o;
        out[i] = o;
    }
    cur_ += n;
    yn1_ = y1;
    yn2_ = y2;
}

inline void Accel::fill(int16_t* out, int n) {
    for (int i = 0; i < n;) {
        const int run = short_run();
        if (run > 0) {
            const int k = run < n - i ? run : n - i;
            decode_run(out + i, k);
            i += k;
        } else {
            out[i++] = sample();
        }
    }
}

// n nibbles of each of two fetchers' current frames, a sample of each in
// turn: the two decoders' chains are independent, so the core overlaps them.
inline void Accel::decode_runs(Accel& a, int16_t* out_a, Accel& b, int16_t* out_b, int n) {
    uint64_t nibbles_a = a.frame_nibbles(a.cur_), nibbles_b = b.frame_nibbles(b.cur_);
    int64_t a1 = a.yn1_, a2 = a.yn2_, b1 = b.yn1_, b2 = b.yn2_;
    const int64_t ac0 = a.c0_, ac1 = a.c1_, bc0 = b.c0_, bc1 = b.c1_;
    const int32_t a_scale = 1 << (a.pred_scale_ & 15), b_scale = 1 << (b.pred_scale_ & 15);
    for (int i = 0; i < n; ++i) {
        const auto nib_a = static_cast<int32_t>(static_cast<int64_t>(nibbles_a) >> 60);
        const auto nib_b = static_cast<int32_t>(static_cast<int64_t>(nibbles_b) >> 60);
        nibbles_a <<= 4;
        nibbles_b <<= 4;
        const int16_t oa = ax_saturate(((ac0 * a1 + ac1 * a2 + 0x400) >> 11) + nib_a * a_scale);
        const int16_t ob = ax_saturate(((bc0 * b1 + bc1 * b2 + 0x400) >> 11) + nib_b * b_scale);
        a2 = a1;
        a1 = oa;
        b2 = b1;
        b1 = ob;
        out_a[i] = oa;
        out_b[i] = ob;
    }
    a.cur_ += n;
    a.yn1_ = a1;
    a.yn2_ = a2;
    b.cur_ += n;
    b.yn1_ = b1;
    b.yn2_ = b2;
}

inline void Accel::fill_pair(Accel& a, int16_t* out_a, int n_a, Accel& b, int16_t* out_b, int n_b) {
    int i = 0, j = 0;
    while (i < n_a && j < n_b) {
        const int run_a = a.short_run(), run_b = b.short_run();
        if (run_a == 0) {
            out_a[i++] = a.sample();
        } else if (run_b == 0) {
            out_b[j++] = b.sample();
        } else {
            int k = run_a < run_b ? run_a : run_b;
            k = k < n_a - i ? k : n_a - i;
            k = k < n_b - j ? k : n_b - j;
            decode_runs(a, out_a + i, b, out_b + j, k);
            i += k;
            j += k;
        }
    }
    a.fill(out_a + i, n_a - i);
    b.fill(out_b + j, n_b - j);
}

// Fills out[v] with the next n[v] samples of each fetcher, as `sample` gives
// them, two fetchers at a time.
template <int G>
inline void accel_fill_lockstep(Accel (&accels)[G], int16_t* const (&out)[G], const int (&n)[G]) {
    int v = 0;
    for (; v + 1 < G; v += 2) Accel::fill_pair(accels[v], out[v], n[v], accels[v + 1], out[v + 1], n[v + 1]);
    if (v < G) accels[v].fill(out[v], n[v]);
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
    } else {
        ++stream_loops_;
    }
    return loop_;
}
