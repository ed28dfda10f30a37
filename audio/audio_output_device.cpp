#include "audio/audio_output_device.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>

#include "runtime/log.h"

namespace {

constexpr uint32_t kRingFrames = 48'000;  // one second; the player keeps it under 0.1 s
constexpr int kDeviceFrames = 256;        // short device buffer: little added latency
constexpr int kPullFrames = 64;  // small: the ring then shows what really waits

const char* default_device_name() {
    char* name = nullptr;
    SDL_AudioSpec spec;
    static char kept[256];
    if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0 && name) {
        SDL_strlcpy(kept, name, sizeof kept);
        SDL_free(name);
        return kept;
    }
    if (SDL_GetNumAudioDevices(0) > 0 && SDL_GetAudioDeviceName(0, 0)) return SDL_GetAudioDeviceName(0, 0);
    SDL_snprintf(kept, sizeof kept, "default device of the %s driver", SDL_GetCurrentAudioDriver());
    return kept;
}

void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}

// The sound library's ALSA back end prints its own errors (nine lines for a
// machine without a sound card); the one line that matters is ours. ALSA is
// looked up, not linked: where it is missing there is nothing to silence.
void silence_alsa_errors() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return;
    if (auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(ignore_alsa_error);
}

}  // namespace

std::unique_ptr<AudioSink> audio_open_device() { return SdlAudioDevice::open(); }

std::unique_ptr<SdlAudioDevice> SdlAudioDevice::open() {
    // Ctrl-C and SIGTERM are the runtime's to handle (runtime/quit.h).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    silence_alsa_errors();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        rt_log("audio: no output device (%s): running silent", SDL_GetError());
        return nullptr;
    }
    std::unique_ptr<SdlAudioDevice> self(new SdlAudioDevice);
    SDL_AudioSpec want{}, have{};
    want.freq = 32'000;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kDeviceFrames;
    want.callback = [](void* user, Uint8* out, int bytes) { fill(user, out, bytes); };
    want.userdata = self.get();
    self->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (self->device_ == 0) {
        rt_log("audio: no output device (%s): running silent", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    int error = 0;
    self->resampler_ = src_callback_new(pull, SRC_SINC_FASTEST, 2, &error, self.get());
    if (!self->resampler_) {
        rt_log("audio: no resampler: %s", src_strerror(error));
        return nullptr;  // the destructor closes the device
    }
    self->device_rate_ = have.freq;
    self->ring_.resize(size_t{kRingFrames} * 2);
    self->in_.resize(size_t{kPullFrames} * 2);
    self->out_.resize(have.size / 2);  // floats for one device buffer
    rt_log("audio: %s", default_device_name());
    return self;
}

SdlAudioDevice::~SdlAudioDevice() {
    if (device_) {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (resampler_) src_delete(resampler_);
}

void SdlAudioDevice::set_input_rate(uint32_t rate) {
    // Blocks already queued keep their rate; the device thread switches when
    // it reaches the first block at the new one.
    std::lock_guard<std::mutex> lock(mx_);
    rate_changes_.emplace_back(written_, rate);
}

size_t SdlAudioDevice::queued_bytes() {
    std::lock_guard<std::mutex> lock(mx_);
    return (written_ - read_) * 4;
}

uint64_t SdlAudioDevice::frames_taken() {
    std::lock_guard<std::mutex> lock(mx_);
    return read_;
}

void SdlAudioDevice::put(const int16_t* lr, uint32_t frames) {
    std::lock_guard<std::mutex> lock(mx_);
    // The player drops blocks long before the ring fills; this only guards it.
    frames = std::min<uint64_t>(frames, kRingFrames - (written_ - read_));
    for (uint32_t done = 0; done < frames;) {
        const size_t at = (written_ + done) % kRingFrames;
        const uint32_t n = std::min<uint64_t>(frames - done, kRingFrames - at);
        std::memcpy(&ring_[at * 2], lr + size_t{done} * 2, size_t{n} * 4);
        done += n;
    }
    written_ += frames;
}

void SdlAudioDevice::pause() { SDL_PauseAudioDevice(device_, 1); }
void SdlAudioDevice::resume() { SDL_PauseAudioDevice(device_, 0); }
void SdlAudioDevice::set_speed(float speed) { speed_.store(speed, std::memory_order_relaxed); }

bool SdlAudioDevice::has_input() {
    std::lock_guard<std::mutex> lock(mx_);
    return written_ != read_;
}

long SdlAudioDevice::pull(void* self, float** data) { return static_cast<SdlAudioDevice*>(self)->pull(data); }

long SdlAudioDevice::pull(float** data) {
    std::lock_guard<std::mutex> lock(mx_);
    // At a change of rate, ending the input makes the resampler finish what it
    // holds at the old ratio first (it reads ahead of what it has played).
    while (!rate_changes_.empty() && rate_changes_.front().first <= read_) {
        if (rate_changes_.front().second != pull_rate_) {
            next_rate_ = rate_changes_.front().second;
            return 0;
        }
        rate_changes_.pop_front();
    }
    uint64_t end = written_;
    if (!rate_changes_.empty()) end = std::min(end, rate_changes_.front().first);
    const size_t at = read_ % kRingFrames;
    const long n = static_cast<long>(std::min<uint64_t>({end - read_, kPullFrames, kRingFrames - at}));
    src_short_to_float_array(&ring_[at * 2], in_.data(), static_cast<int>(n * 2));
    read_ += n;
    *data = in_.data();
    return n;
}

void SdlAudioDevice::fill(void* self, uint8_t* out, int bytes) {
    static_cast<SdlAudioDevice*>(self)->fill(reinterpret_cast<int16_t*>(out), bytes / 4);
}

void SdlAudioDevice::fill(int16_t* out, int frames) {
    const int room = std::min<int>(frames, static_cast<int>(out_.size() / 2));
    int done = 0;
    bool flushed = false;  // the resampler has played all input at the old rate
    while (done < room) {
        if (flushed) {
            pull_rate_ = next_rate_;
            next_rate_ = 0;
            flushed = false;
            src_reset(resampler_);
        } else if (dry_) {
            // Running dry ended the resampler's input: it starts afresh.
            if (!has_input()) break;
            src_reset(resampler_);
            dry_ = false;
        }
        const double ratio = device_rate_ / (static_cast<double>(pull_rate_) * speed_.load(std::memory_order_relaxed));
        done += std::max(0L, src_callback_read(resampler_, ratio, room - done, out_.data() + done * 2));
        if (done < room) (next_rate_ ? flushed : dry_) = true;
    }
    src_float_to_short_array(out_.data(), out, done * 2);
    std::memset(out + done * 2, 0, size_t(frames - done) * 4);
}
