// The WAV dump: every block the game plays, as 16-bit stereo PCM.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class WavDump {
public:
    // The most sample bytes a WAV header can describe (its RIFF size is 32-bit).
    static constexpr uint64_t kMaxBytes = 0xFFFFFFFFull - 36;

    // Creates `path` with a header for 32 kHz and no samples; is_open() tells
    // whether that worked. `max_bytes` caps the data (smaller only in tests).
    explicit WavDump(const std::string& path, uint64_t max_bytes = kMaxBytes);
    ~WavDump();
    WavDump(const WavDump&) = delete;
    WavDump& operator=(const WavDump&) = delete;

    bool is_open() const { return file_ != nullptr; }
    // Appends interleaved little-endian left/right samples. The header takes
    // the first block's rate and is rewritten each time another second is in.
    void write(const int16_t* lr, uint32_t frames, uint32_t rate);
    // Rewrites the header with the final size and closes the file.
    void close();

private:
    void write_header(uint32_t rate, uint32_t data_bytes);

    std::FILE* file_ = nullptr;
    uint64_t max_bytes_;
    uint32_t rate_ = 0;
    uint64_t bytes_ = 0;
    bool full_logged_ = false;
};
