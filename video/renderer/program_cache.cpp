// The program cache: key -> program, source -> program, driver binaries on
// disk, shader lists appended and read back, background builds.
#include "video/renderer/program_cache.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "runtime/env_diagnostics.h"
#include "runtime/log.h"
#include "video/renderer/program_link.h"
#include "video/renderer/renderer.h"
#include "video/shader_gen.h"
#include "video/shader_list.h"

using namespace gl;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Background builds started per pass and in flight at most, so that
// presentation keeps going.
constexpr int kStartsPerPass = 4;
// Counts builds started but not yet collected: at four starts a pass, the limit is reached after
// four passes if none finishes.
constexpr int kMaxInFlight = 16;
constexpr double kSlowBuildMs = 20;

// A listed program still to be built. Until `linking` is set, `link` holds only zeros and must not
// be polled or finished.
struct Warm {
    std::string vertex, fragment;
    uint64_t hash = 0;
    ProgramLink link;
    bool linking = false;
};

// A program is found by register key first and by source text second, so several keys can share
// one program. Both maps also keep 0 for a build that failed, which stops the same source from
// being compiled again at every draw.
struct Cache {
    std::unordered_map<std::string, GLuint> programs;            // by key
    std::unordered_map<std::string, GLuint> programs_by_source;  // by vertex + fragment text
    std::string identity;                                        // renderer, version, each with a zero byte
    // Source hashes read from a list or already offered to it in this run; the result of insert()
    // decides whether a program is new.
    std::unordered_set<uint64_t> listed;
    std::unordered_map<std::string, Warm> warming;
    // Texts in list order. An entry may outlive its partner in `warming` when a draw builds the
    // program first; program_cache_step drops such leftovers.
    std::deque<std::string> warm_order;
    std::deque<GLuint> first_draws;  // built in the background, not drawn yet
    int warm_total = 0, warm_running = 0, warm_done = 0;
    Clock::time_point warm_t0;
    bool warm_on = false;
    bool told_unlistable = false;
    bool dir_made = false;
    long uniform_log = -1;  // a dumped program whose uniforms the next draw logs
    const char* dump_dir = nullptr;
    bool perf = false;
};

Cache& cache() {
    static Cache c;
    return c;
}

// Read on first use, because glGetString needs a current context. The text goes into every source
// hash, so it must be complete before the first cache file is looked up.
const std::string& driver_identity() {
    Cache& c = cache();
    if (c.identity.empty()) {
        for (GLenum name : {GL_RENDERER, GL_VERSION}) {
            const char* text = reinterpret_cast<const char*>(glGetString(name));
            c.identity += text ? text : "";
            // The zero byte keeps the pair unambiguous: "AB" with "C" and "A" with "BC" would
            // otherwise give the same text.
            c.identity += '\0';
        }
    }
    return c.identity;
}

// The hash is padded to 16 hex digits, so 0x2a becomes "/000000000000002a.bin": 21 characters,
// which fit the buffer with their terminator.
std::string cache_path(uint64_t hash) {
    char name[32];
    snprintf(name, sizeof name, "/%016llx.bin", static_cast<unsigned long long>(hash));
    return g_video.opt.shader_dir + name;
}

void save_program(GLuint program, uint64_t hash) {
    const std::string& dir = g_video.opt.shader_dir;
    if (dir.empty()) return;
    Cache& c = cache();
    // Tried once a run. A failure is not reported here; it shows when the file below cannot be
    // opened and the save returns.
    if (!c.dir_made) {
        std::error_code error;
        fs::create_directories(dir, error);
        c.dir_made = true;
    }
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0) return;
    // The driver's format code takes the first four bytes, because glProgramBinary needs it back
    // together with the data.
    std::string data(size_t(length) + 4, '\0');
    GLenum format = 0;
    GLsizei got = 0;
    glGetProgramBinary(program, length, &got, &format, data.data() + 4);
    if (got != length) return;
    // Low byte first, whatever the host's byte order: format 0x1234 is stored as 34 12 00 00.
    // load_cached reads it the same way.
    for (int i = 0; i < 4; i++) data[size_t(i)] = char(format >> (8 * i));
    // Written beside and renamed, so a reader never meets half a file.
    std::string path = cache_path(hash), part = path + ".part";
    {
        // The inner block closes the stream before the rename, so the buffered bytes are out
        // before the file takes its final name.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(data.data(), std::streamsize(data.size()));
        if (!out) return;
    }
    std::error_code error;
    fs::rename(part, path, error);
}

// The cached binary of `hash` as a linked program, or 0. A file that is too
// short or that the driver refuses is named once and rebuilt from source.
GLuint load_cached(uint64_t hash) {
    if (g_video.opt.shader_dir.empty()) return 0;
    std::string path = cache_path(hash);
    std::ifstream in(path, std::ios::binary);
    // A missing file is the ordinary case of a program not built before, so it is not logged.
    if (!in) return 0;
    std::string data((std::istreambuf_iterator<char>(in)), {});
    if (data.size() >= 5) {
        GLenum format = 0;
        // The cast to uint8_t matters where char is signed: a byte of 0x80 or more would otherwise
        // extend its sign over the higher bits of the format.
        for (int i = 0; i < 4; i++) format |= GLenum(uint8_t(data[size_t(i)])) << (8 * i);
        GLuint program = glCreateProgram();
        glProgramBinary(program, format, data.data() + 4, GLsizei(data.size() - 4));
        GLint ok = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (ok) return program;
        glDeleteProgram(program);
    }
    rt_log("video: shader cache file %s is not usable here; building the program again", path.c_str());
    return 0;
}

// Turns the current registers into a list line, generates the sources back from that line and
// writes it only if they match `combined` exactly. The registers must therefore still be those
// that `combined` was generated from.
void append_to_list(uint8_t flags, const std::string& combined) {
    GxShaderReg regs[kMaxShaderRegs];
    std::string line = shader_list_line(regs, gx_shader_regs(g_video.bp, g_video.xf, flags, regs));
    std::string vertex, fragment;
    if (!list_source(line, vertex, fragment) || vertex + fragment != combined) {
        Cache& c = cache();
        if (!c.told_unlistable) rt_log("video: shader list: a program its registers do not give back (not listed)");
        c.told_unlistable = true;
        return;
    }
    // Opened and closed for each line, so earlier lines have left the process's buffers if the run
    // ends abruptly.
    if (FILE* f = fopen(g_video.opt.shader_list.c_str(), "a")) {
        fprintf(f, "%s\n", line.c_str());
        fclose(f);
    }
}

void dump_sources(uint64_t number, const std::string& vertex, const std::string& fragment) {
    Cache& c = cache();
    std::string path = std::string(c.dump_dir) + "/prog_" + std::to_string(number) + ".glsl";
    if (FILE* f = fopen(path.c_str(), "w")) {
        fprintf(f, "%s\n// ---- fragment\n%s", vertex.c_str(), fragment.c_str());
        fclose(f);
    }
    // One slot: a second dump before the next draw takes the number replaces the first.
    c.uniform_log = long(number);
}

void warm_read(const std::string& path) {
    Cache& c = cache();
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::string text((std::istreambuf_iterator<char>(in)), {});
    size_t lines = 0, to_link = 0, bad = 0;
    for (const ListLine& line : shader_list_lines(text)) {
        lines++;
        std::string vertex, fragment;
        if (!list_source(line.text, vertex, fragment)) {
            rt_log("video: shader list %s: line %u not understood", path.c_str(), line.number);
            bad++;
            continue;
        }
        std::string combined = vertex + fragment;
        uint64_t hash = source_hash(driver_identity(), combined);
        // Drops duplicates within a list and between lists, and also keeps program_for from
        // appending a program that is already listed.
        if (!c.listed.insert(hash).second) continue;
        std::error_code error;
        // A program with a binary on disk needs no background link; program_for loads it when a
        // draw first asks for it.
        if (fs::exists(cache_path(hash), error)) continue;
        c.warm_order.push_back(combined);
        c.warming[combined] = Warm{vertex, fragment, hash, {}, false};
        to_link++;
    }
    std::string tail;
    if (bad) tail = ", " + std::to_string(bad) + " lines not understood";
    rt_log("video: shader list %s: %zu programs, %zu to link%s", path.c_str(), lines, to_link, tail.c_str());
}

bool driver_has(const char* extension) { return SDL_GL_ExtensionSupported(extension) == SDL_TRUE; }

GLuint take_first_draw() {
    Cache& c = cache();
    if (c.first_draws.empty()) return 0;
    GLuint program = c.first_draws.front();
    c.first_draws.pop_front();
    return program;
}

}  // namespace

// Needs a current OpenGL context, for the driver's identity and extensions. The diagnostics are
// read before the early returns because program_for uses them without a cache directory too.
void program_cache_start() {
    Cache& c = cache();
    c.dump_dir = env_diagnostic(EnvDiagnostic::kShaderDump);
    c.perf = env_diagnostic(EnvDiagnostic::kPerf) != nullptr;
    const VideoOptions& opt = g_video.opt;
    if (opt.shader_dir.empty()) return;
    for (const std::string& path : opt.shader_lists) warm_read(path);
    if (!opt.shader_list.empty()) warm_read(opt.shader_list);
    if (c.warming.empty()) return;
    using MaxThreads = void (*)(GLuint);
    MaxThreads max_threads = nullptr;
    if (driver_has("GL_KHR_parallel_shader_compile"))
        max_threads = reinterpret_cast<MaxThreads>(SDL_GL_GetProcAddress("glMaxShaderCompilerThreadsKHR"));
    else if (driver_has("GL_ARB_parallel_shader_compile"))
        max_threads = reinterpret_cast<MaxThreads>(SDL_GL_GetProcAddress("glMaxShaderCompilerThreadsARB"));
    // Without a background link the queue is dropped, and program_for treats these programs as
    // ordinary misses. `listed` stays, so they are not appended again.
    if (!max_threads) {
        rt_log("video: shader list: the driver cannot link in the background; the programs link when first drawn");
        c.warming.clear();
        c.warm_order.clear();
        return;
    }
    // All bits set asks for the driver's own maximum number of compiler threads.
    max_threads(0xFFFFFFFF);
    c.warm_total = int(c.warming.size());
    c.warm_t0 = Clock::now();
    c.warm_on = true;
}

GLuint program_cache_step() {
    Cache& c = cache();
    // Once the background work is over, or when there was none, the call just hands out what is
    // left in the queue.
    if (!c.warm_on) return take_first_draw();
    // `started` grows only for a real start, so leftovers skipped below do not use up the pass's
    // share.
    for (int started = 0; started < kStartsPerPass && c.warm_running < kMaxInFlight && !c.warm_order.empty();) {
        std::string combined = std::move(c.warm_order.front());
        c.warm_order.pop_front();
        auto it = c.warming.find(combined);
        if (it == c.warming.end()) continue;  // a draw built it meanwhile
        it->second.link = program_link_start(it->second.vertex, it->second.fragment);
        it->second.linking = true;
        c.warm_running++;
        started++;
    }
    for (auto it = c.warming.begin(); it != c.warming.end();) {
        Warm& w = it->second;
        GLint done = GL_FALSE;
        // Unlike GL_LINK_STATUS, this query does not wait for the link. An entry not started yet
        // leaves `done` false and stays in the map.
        if (w.linking) glGetProgramiv(w.link.program, GL_COMPLETION_STATUS_KHR, &done);
        if (!done) {
            ++it;
            continue;
        }
        GLuint program = program_link_finish(w.link, w.vertex, w.fragment);
        if (program) {
            save_program(program, w.hash);
            c.first_draws.push_back(program);
        }
        // A failed build is stored as 0 as well. This must come before the erase, which destroys
        // the key `it->first`.
        c.programs_by_source[it->first] = program;
        c.warm_done++;
        c.warm_running--;
        it = c.warming.erase(it);
    }
    // The map also empties when draws take the last entries. Those are not in warm_done: with 10
    // listed and 3 taken by draws, the line says 7 of 10.
    if (c.warming.empty()) {
        double seconds = std::chrono::duration<double>(Clock::now() - c.warm_t0).count();
        rt_log("video: shader list: %d of %d programs linked in the background in %.1f s", c.warm_done, c.warm_total,
               seconds);
        c.warm_on = false;
    }
    return take_first_draw();
}

// A finished build moves from one container to the other, so it counts once until the caller takes
// it.
int program_cache_pending() { return int(cache().warming.size() + cache().first_draws.size()); }

// Looks by key, then by source text, then among the background builds, then on disk, and compiles
// last. Whatever comes out, 0 included, is stored under both key and text, so each later call with
// this key ends at the first lookup.
GLuint program_for(uint8_t flags) {
    Cache& c = cache();
    std::string key = gx_shader_key(g_video.bp, g_video.xf, flags);
    if (auto it = c.programs.find(key); it != c.programs.end()) return it->second;

    std::string vertex, fragment;
    gx_shader_gen(g_video.bp, g_video.xf, flags, vertex, fragment);
    std::string combined = vertex + fragment;
    if (auto it = c.programs_by_source.find(combined); it != c.programs_by_source.end()) {
        // Different registers can generate the same text. Remembering this key spares the
        // generation next time.
        c.programs.emplace(key, it->second);
        return it->second;
    }

    uint64_t hash = source_hash(driver_identity(), combined);
    Clock::time_point t0 = Clock::now();
    GLuint program = 0;
    const char* how = nullptr;
    if (auto it = c.warming.find(combined); it != c.warming.end()) {
        Warm& w = it->second;
        // The link is already under way, so finishing it blocks until the driver is done. The
        // running count must drop here, since program_cache_step will not meet this entry again
        // and the slot would stay taken.
        if (w.linking) {
            program = program_link_finish(w.link, vertex, fragment);
            how = "waited for (listed)";
            c.warm_running--;
        } else {
            // Still queued, so it is built on the spot; its text stays in warm_order and is
            // skipped later.
            program = program_link(vertex, fragment);
            how = "linked";
        }
        // `w` refers into the erased entry and must not be used after this.
        c.warming.erase(it);
        if (program) {
            g_video.cnt[kCntLinked]++;
            save_program(program, hash);
        }
    } else if ((program = load_cached(hash)) != 0) {
        g_video.cnt[kCntFromCache]++;
        how = "from the shader cache";
    } else {
        program = program_link(vertex, fragment);
        how = "linked";
        if (program) {
            g_video.cnt[kCntLinked]++;
            save_program(program, hash);
        }
    }

    // Taken before the increment at the end, so the first program is number 0 in both the log and
    // the dump's file name.
    uint64_t number = g_video.cnt[kCntPrograms];
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (c.perf && ms >= kSlowBuildMs)
        rt_log("video: program %llu %s in %.1f ms", static_cast<unsigned long long>(number), how, ms);
    // insert() both tests and marks, so each source is offered to the list once, even if
    // append_to_list then turns it down.
    if (!g_video.opt.shader_list.empty() && c.listed.insert(hash).second) append_to_list(flags, combined);
    if (c.dump_dir) dump_sources(number, vertex, fragment);

    c.programs_by_source.emplace(combined, program);
    c.programs.emplace(key, program);
    g_video.cnt[kCntPrograms]++;
    return program;
}

// Reading resets the number, so one draw logs the uniforms of a dumped program and later draws do
// not.
long program_cache_take_uniform_log() {
    long number = cache().uniform_log;
    cache().uniform_log = -1;
    return number;
}

// Also clears the driver identity and the diagnostics settings, so program_cache_start has to run
// again before dumps or background builds work.
void program_cache_forget() { cache() = Cache{}; }
