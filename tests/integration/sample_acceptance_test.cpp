// The sample game played end to end, as README command 1 plays it but
// offscreen: a scripted player waits on the title screen, starts a round,
// walks Kip up to the pool (collecting the orb, then jumping, on the way), waits
// there and ends the round (saving the best score); frames, sound and the
// card are kept, and a second run finds the saved score.
// Frames are chosen by when the game announced a change on standard output:
// the last one dumped well before it shows the state before the change.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "gx/png_writer.h"
#include "sample/game/sample_disc.h"
#include "sample/game/save_game.h"
#include "sample/game/sound_bank.h"
#include "tests/integration/test_disc.h"
#include "tests/support/golden_image.h"
#include "tests/support/wav_analysis.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using RealClock = std::chrono::system_clock;

constexpr int kWidth = 640, kHeight = 480;
constexpr double kRunSeconds = 19;
// Dumps this close before an announcement may already show what follows it.
constexpr double kSettleSeconds = 0.3;

// The player, as an input script (+ is start, U up, A jump; seconds from the
// first input update). Up is held long enough for Kip to reach the pool's
// edge even when frames come slowly, and Kip rests there long enough for the
// camera to settle before the round ends.
std::string pad_script() {
    std::ostringstream s;
    s << "4:+";
    for (int i = 0; i < 50; ++i) s << ' ' << 5.5 + 0.14 * i << (i == 32 ? ":UA" : ":U");
    s << " 16.5:+";
    return s.str();
}

struct Line {
    std::string text;
    RealClock::time_point at;
};

struct SampleRun {
    ScratchDir root;
    std::string dumps, card, wav, err;
    std::vector<Line> lines;
    int status = -1;

    // When the first line containing `part` arrived; false when none did.
    bool announced(const std::string& part, RealClock::time_point& at) const {
        for (const Line& l : lines)
            if (l.text.find(part) != std::string::npos) {
                at = l.at;
                return true;
            }
        return false;
    }
    std::string out() const {
        std::string all;
        for (const Line& l : lines) all += l.text + "\n";
        return all;
    }
};

// Runs `argv` with `env` added, standard output read line by line as it
// comes (each line noted with its arrival time), standard error into a file.
void run_noting_lines(SampleRun& run, const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string err_path = run.root.path() + "/stderr.txt";
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    environment.insert(environment.end(), env.begin(), env.end());
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    ASSERT_EQ(rc, 0);

    const auto deadline = RealClock::now() + std::chrono::seconds(int(kRunSeconds) + 60);
    std::string pending;
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 200) > 0) {
            char buffer[4096];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            pending.append(buffer, size_t(n));
            for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1))
                run.lines.push_back({pending.substr(0, nl), RealClock::now()});
        }
        if (RealClock::now() > deadline) {
            kill(pid, SIGKILL);
            break;
        }
    }
    close(out[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    std::ifstream err(err_path);
    run.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
}

// The last frame dump written at least kSettleSeconds before `before`.
std::string dump_before(const SampleRun& run, RealClock::time_point before) {
    std::string best;
    fs::file_time_type best_time{};
    const auto limit = before - std::chrono::duration_cast<RealClock::duration>(std::chrono::duration<double>(kSettleSeconds));
    for (const auto& entry : fs::directory_iterator(run.dumps)) {
        struct stat st{};
        if (stat(entry.path().c_str(), &st) != 0) continue;
        const RealClock::time_point written{std::chrono::duration_cast<RealClock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec))};
        if (written > limit) continue;
        if (best.empty() || entry.last_write_time() > best_time) {
            best = entry.path().string();
            best_time = entry.last_write_time();
        }
    }
    return best;
}

// Averages of `factor` x `factor` blocks: what a picture shows, without
// the frame-to-frame flicker of bobbing orbs and moving ripples.
Picture reduced(const Picture& p, int x0, int y0, int w, int h, int factor) {
    Picture out;
    out.width = w / factor;
    out.height = h / factor;
    out.rgba.resize(size_t(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int j = 0; j < factor; ++j)
                    for (int i = 0; i < factor; ++i)
                        sum += p.rgba[(size_t(y0 + y * factor + j) * p.width + x0 + x * factor + i) * 4 + c];
                out.rgba[(size_t(y) * out.width + x) * 4 + c] = uint8_t(sum / (factor * factor));
            }
    return out;
}

class SampleAcceptance : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        run_ = std::make_unique<SampleRun>();
        SampleRun& run = *run_;
        const std::string root = run.root.path();
        std::string error;
        ASSERT_TRUE(build_disc_directory(root + "/orig", sample_disc_spec(), &error)) << error;
        fs::copy_file(SAMPLE_GAME_MODULE, root + "/tandemry.dll");
        std::ofstream(root + "/tandemry.ini") << "fullscreen = 0\n";
        run.dumps = root + "/frames";
        run.card = root + "/saves/card.raw";
        run.wav = root + "/run.wav";
        fs::create_directories(run.dumps);
        run_noting_lines(run,
                         {KESTREL_EXE, root + "/orig", "--window", "640x480", "--scale", "1", "--card", run.card,
                          "--dump", run.dumps, "--dump-every", "6", "--quit-after", std::to_string(kRunSeconds)},
                         {"PELLAM_PAD=" + pad_script(), "PELLAM_AUDIODUMP=" + run.wav});
    }
    static void TearDownTestSuite() { run_.reset(); }

    // The frame dumped before the first announcement containing `part`.
    static Picture frame_before(const std::string& part) {
        RealClock::time_point at;
        Picture p;
        if (!run_->announced(part, at)) {
            ADD_FAILURE() << "the game never said \"" << part << "\":\n" << run_->out() << run_->err;
            return p;
        }
        const std::string path = dump_before(*run_, at);
        EXPECT_TRUE(read_stored_png(path, p)) << "no frame dumped before \"" << part << "\" (" << path << ") of "
                                              << std::distance(fs::directory_iterator(run_->dumps), fs::directory_iterator{});
        return p;
    }

    static std::unique_ptr<SampleRun> run_;
};

std::unique_ptr<SampleRun> SampleAcceptance::run_;

TEST_F(SampleAcceptance, PlaysTheScriptedRound) {
    const SampleRun& run = *run_;
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string expected[] = {
        "Tandemry Kip 2 sample: title screen",
        "Tandemry Kip 2 sample: round started",
        "Tandemry Kip 2 sample: orb collected, score 1",
        "Tandemry Kip 2 sample: round over, score 1, a new best",
        "Tandemry Kip 2 sample: title screen",
    };
    const std::string out = run.out();
    size_t from = 0;
    for (const std::string& line : expected) {
        const size_t at = out.find(line + "\n", from);
        ASSERT_NE(at, std::string::npos) << "\"" << line << "\" missing or out of order in:\n" << out;
        from = at + line.size();
    }
}

// The title over the garden, Kip at the pool's edge with the score, and the
// pool itself: the mirrored scene copied from the EFB, moved by the ripple.
TEST_F(SampleAcceptance, GoldenTitleSceneAndPoolReflection) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer slows the guest far below the console's speed: the round's animation, paced by "
                    "the retrace, is at another moment in its last frame than in the reference";
#endif
    const Picture title = frame_before("round started");
    const Picture scene = frame_before("round over");
    ASSERT_EQ(title.width, kWidth);
    ASSERT_EQ(scene.width, kWidth);
    ASSERT_EQ(scene.height, kHeight);
    fs::create_directories(TEST_OUTPUT_DIR);
    write_png(std::string(TEST_OUTPUT_DIR) + "/sample_scene_full.png", scene.width, scene.height, scene.rgba.data());
    EXPECT_EQ(compare_with_reference("sample_title", reduced(title, 0, 0, kWidth, kHeight, 4), 24, 0.03), "");
    EXPECT_EQ(compare_with_reference("sample_scene", reduced(scene, 0, 0, kWidth, kHeight, 4), 24, 0.03), "");
    // The pool in 16-pixel blocks: the ripple moves the reflection around
    // inside them from frame to frame; without the reflection a quarter of
    // them differ.
    EXPECT_EQ(compare_with_reference("sample_pool", reduced(scene, 120, 216, 400, 96, 16), 32, 0.1), "");
}

// The round's sound: the music's first bar (the bass alone, before any
// effect) at the tune's first note, and the whole run audible and unclipped.
TEST_F(SampleAcceptance, TheMusicIsAudibleUnclippedAndInTune) {
    const auto dump = wav::read(run_->wav);
    ASSERT_TRUE(dump) << "no WAV dump at " << run_->wav;
    ASSERT_EQ(dump->rate, 32000u);
    const size_t start = wav::onset(dump->left, 500);
    ASSERT_LT(start + 10 * 32000, dump->left.size()) << "less than 10 s of sound";
    for (const auto* side : {&dump->left, &dump->right}) {
        EXPECT_GT(wav::peak(*side), 6000) << "the music is audible";
        EXPECT_LT(wav::clipped_share(*side), 0.001) << "the mix does not clip";
    }
    const double first = 440.0 * std::pow(2.0, (sample::kTuneFirstNote - 69) / 12.0);
    EXPECT_NEAR(wav::dominant_hz(dump->left, start + 1600, 9600, 32000, 40, 1000), first, first * 0.02);
}

// Lines of a run's output or log that tell of something going wrong. The
// system's libraries complain of a missing user session on machines without
// one (CI, this test's offscreen runs): that line is not the program's.
std::string error_lines(const std::string& text) {
    static const char* const kWords[] = {"error", "fatal", "cannot", "failed", "unknown", "damaged",
                                         "missing", "did not", "no usable", "bad "};
    std::string found, line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (line.find("XDG_RUNTIME_DIR") != std::string::npos) continue;
        std::string lower = line;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const char* word : kWords)
            if (lower.find(word) != std::string::npos) {
                found += line + "\n";
                break;
            }
    }
    return found;
}

// The new best score sits in the card's first save slot, whole; the next run
// reads it for its title and says so; neither run logs an error.
TEST_F(SampleAcceptance, TheBestScoreIsOnTheCardAndTheNextRunShowsIt) {
    using namespace sample;
    std::ifstream card(run_->card, std::ios::binary);
    ASSERT_TRUE(card) << "no card file";
    card.seekg(kSaveSlotOffsets[0]);
    uint8_t slot[save_slot::kSize] = {};
    card.read(reinterpret_cast<char*>(slot), sizeof slot);
    auto word = [&](uint32_t at) {
        return uint32_t{slot[at]} << 24 | uint32_t{slot[at + 1]} << 16 | uint32_t{slot[at + 2]} << 8 | slot[at + 3];
    };
    EXPECT_EQ(word(save_slot::kMagic), kSaveSlotMagic);
    EXPECT_EQ(word(save_slot::kSequence), 1u);
    EXPECT_EQ(word(save_slot::kBestScore), 1u);
    EXPECT_EQ(word(save_slot::kChecksum), save_checksum(kSaveSlotMagic, 1, 1));

    const std::string root = run_->root.path();
    const auto second = run_process({KESTREL_EXE, root + "/orig", "--card", run_->card, "--no-video", "--no-audio",
                                     "--quit-after", "3"});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find("Tandemry Kip 2 sample: best score on the memory card: 1\n"), std::string::npos)
        << second.out;
    EXPECT_NE(second.out.find("Tandemry Kip 2 sample: title screen\n"), std::string::npos) << second.out;
    EXPECT_EQ(error_lines(run_->out() + run_->err), "") << "the scripted run";
    EXPECT_EQ(error_lines(second.out + second.err), "") << "the second run";
}

// The second guest thread read the next area from the disc while the round ran.
TEST_F(SampleAcceptance, TheLoaderThreadReadsTheNextAreaDuringTheRound) {
    const std::string out = run_->out();
    const size_t started = out.find("Tandemry Kip 2 sample: round started\n");
    ASSERT_NE(started, std::string::npos) << out;
    EXPECT_NE(out.find("Tandemry Kip 2 sample: the loader thread read area1.bin (6 orbs)\n", started), std::string::npos)
        << out;
}

}  // namespace
