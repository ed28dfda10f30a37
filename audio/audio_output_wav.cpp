/*
 * Writes a WAV file whose header is kept nearly current while samples are appended. The
 * constructor puts down a header for no data, and later writes and the close go back over it with
 * the size so far. Once the file is closed or failed to open, the null handle turns further writes
 * and closes into no-ops.
 */
#include "audio/audio_output_wav.h"

#include <cstring>

#include "runtime/log.h"

namespace {

void put_u16(uint8_t* p, uint16_t v) {
    p[0] = v & 0xFF;
    p[1] = v >> 8;
}

void put_u32(uint8_t* p, uint32_t v) {
    put_u16(p, v & 0xFFFF);
    put_u16(p + 2, v >> 16);
}

}  // namespace

WavDump::WavDump(const std::string& path, uint64_t max_bytes) : max_bytes_(max_bytes) {
    file_ = std::fopen(path.c_str(), "wb");
    if (file_) write_header(32'000, 0);
}

WavDump::~WavDump() { close(); }

void WavDump::write_header(uint32_t rate, uint32_t data_bytes) {
    uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36.
    put_u32(h + 4, data_bytes + 36);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put_u32(h + 16, 16);
    put_u16(h + 20, 1);  // PCM
    put_u16(h + 22, 2);  // channels
    put_u32(h + 24, rate);
    put_u32(h + 28, rate * 4);
    put_u16(h + 32, 4);
    put_u16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put_u32(h + 40, data_bytes);
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, file_);
    // Back to the end, or the next samples would overwrite those after the header.
    std::fseek(file_, 0, SEEK_END);
}

void WavDump::write(const int16_t* lr, uint32_t frames, uint32_t rate) {
    if (!file_ || frames == 0) return;
    if (rate_ == 0) rate_ = rate;
    const uint64_t bytes = uint64_t{frames} * 4;
    // Past 4 GiB the header's sizes would wrap and the file would read as short.
    if (bytes_ + bytes > max_bytes_) {
        if (!full_logged_) rt_log("audio: the WAV dump is full, later blocks are not written");
        full_logged_ = true;
        return;
    }
    const uint64_t seconds_before = bytes_ / (uint64_t{rate_} * 4);
    std::fwrite(lr, 1, bytes, file_);
    bytes_ += bytes;
    // At 32 kHz a second is 128000 bytes, so going from 127360 to 128640 rewrites the header.
    if (bytes_ / (uint64_t{rate_} * 4) != seconds_before) {
        write_header(rate_, static_cast<uint32_t>(bytes_));
        std::fflush(file_);
    }
}

void WavDump::close() {
    if (!file_) return;
    // The rate is still 0 when no block was written.
    write_header(rate_ ? rate_ : 32'000, static_cast<uint32_t>(bytes_));
    std::fclose(file_);
    file_ = nullptr;
}
