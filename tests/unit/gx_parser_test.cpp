// The command parser and the records it writes: register files, display
// lists, draws and their batching, the trace file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "gx/render_records.h"
#include "runtime/thread_state.h"
#include "tests/support/gx_stream.h"

namespace {

using gxtest::Stream;

// Feeds the parser hand-built command streams and checks both things it produces: the register
// files in g_gx and the records meant for the renderer, which drain() collects and describe()
// turns into text. Each test begins with start_recording(), which sets up a fresh front end that
// keeps its records. Later tests follow those records through the hand-over to the render queue,
// and through the trace files, which list a frame's commands as they are parsed and its records
// when they are handed over or the frame ends.
class GxParser : public testing::Test {
protected:
    void SetUp() override { gxtest::start_recording(); }
};

// Three float-xyz vertices for a draw.
Stream& triangle(Stream& s, float z = 0) {
    // Nine floats, 36 bytes, match three vertices of the position-only format; under another
    // vertex format the parser would lose its place in the stream.
    return s.f32(0).f32(0).f32(z).f32(1).f32(0).f32(z).f32(0).f32(1).f32(z);
}

TEST_F(GxParser, BpMaskAppliesToTheNextWriteOnly) {
    Stream s;
    s.bp(0x40, 0x123456).bp(0xFE, 0x00FF00).bp(0x40, 0xABCDEF).bp(0x40, 0x111111);
    // The first 15 bytes are three 5-byte loads. The mask 0x00FF00 takes the middle byte from the
    // new value and the others from the old one: 0x123456 and 0xABCDEF give 0x12CD56.
    gxtest::parse_all(std::vector<uint8_t>(s.bytes.begin(), s.bytes.begin() + 15));
    EXPECT_EQ(g_gx->bp[0x40], 0x12CD56u);
    gxtest::parse_all(std::vector<uint8_t>(s.bytes.begin() + 15, s.bytes.end()));
    EXPECT_EQ(g_gx->bp[0x40], 0x111111u);
    const gxtest::Records records = gxtest::drain();
    ASSERT_EQ(records.size(), 3u) << "the mask register itself is not recorded";
    // The record carries the merged value, not the one in the stream, so a replay does not need to
    // know about masks.
    EXPECT_EQ(uint32_t{records[1].bp().word}, 0x4012CD56u);
}

TEST_F(GxParser, IncompleteCommandsReturnZero) {
    Stream s;
    // The format is loaded beforehand because the CP load in the table is never given whole. The
    // draw's length depends on it: 3 header bytes plus one 12-byte vertex.
    gxtest::parse_all(gxtest::position_only_format(s).bytes);
    s.bytes.clear();
    s.cp(0x50, 1u << 9).xf(0x1000, {1, 2}).bp(0x01, 1).call(0x1000, 32).u8(0x20).u32(0).draw(0x98, 0, 1).f32(0).f32(0).f32(0);
    const struct {
        // Offset and full length of each command in the stream. Every shorter prefix has to return
        // 0, which tells the caller to wait for more bytes.
        size_t at, length;
    } commands[] = {{0, 6}, {6, 13}, {19, 5}, {24, 9}, {33, 5}, {38, 15}};
    for (const auto& c : commands)
        for (size_t n = 1; n < c.length; ++n)
            EXPECT_EQ(parse(s.bytes.data() + c.at, n, false), 0u) << "command at " << c.at << " with " << n << " bytes";
    EXPECT_EQ(parse(s.bytes.data() + 38, 15, false), 15u);
}

TEST_F(GxParser, XfLoadsStopAtTheEndOfXfMemory) {
    Stream s;
    // The count field holds the number of words minus one, so 0x0F announces 16 words.
    s.u8(0x10).u8(0).u8(0x0F).u16(0x1050);
    for (uint32_t i = 0; i < 16; ++i) s.u32(0x100 + i);
    // All 5 + 16 * 4 = 69 bytes are consumed although just the 8 words from 0x1050 to 0x1057 fit.
    // Stopping early would make the parser read the leftover data as commands.
    EXPECT_EQ(parse(s.bytes.data(), s.bytes.size(), false), 69u);
    EXPECT_EQ(g_gx->xf[0x1057], 0x107u);
    const gxtest::Records records = gxtest::drain();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(uint16_t{records[0].xf().address}, 0x1050);
    EXPECT_EQ(uint16_t{records[0].xf().count}, 8u);
    EXPECT_EQ(records[0].xf_word(7), 0x107u);
}

TEST_F(GxParser, IndexedXfLoadsReadTheirArrayAndSkipMemoryOutsideRam) {
    for (uint32_t i = 0; i < 4; ++i) {
        // Guest memory is big-endian, so the words are swapped before being placed at 0x2000 + 3 *
        // 0x40, the array base plus index times stride.
        const uint32_t word = __builtin_bswap32(0xA0 + i);
        memcpy(gx_ram(0x2000 + 0x40 * 3 + 4 * i), &word, 4);
    }
    Stream s;
    // The halfword 0x3020 packs the word count minus one in its top 4 bits and the XF address
    // below.
    s.cp(0xAD, 0x2000).cp(0xBD, 0x40).u8(0x28).u16(3).u8(0x30).u8(0x20);  // array 13, index 3, 4 words at 0x20
    // Four words from 0x017FFFF8 would run to 0x01800008, 8 bytes past the end of RAM.
    s.cp(0xAD, 0x017FFFF8).u8(0x28).u16(0).u8(0x30).u8(0x40);               // would cross the end of RAM
    gxtest::parse_all(s.bytes);
    EXPECT_EQ(g_gx->xf[0x20], 0xA0u);
    EXPECT_EQ(g_gx->xf[0x23], 0xA3u);
    EXPECT_EQ(g_gx->xf[0x40], 0u);
}

TEST_F(GxParser, DisplayListsRunFromGuestMemoryAndRefuseNestedCalls) {
    Stream list;
    // The refused call must still be skipped as a whole 9-byte command, or the BP load after it
    // would not be reached. The lone 0x61 checks that an unfinished command ends with its list.
    list.bp(0x01, 0x000011).call(0x2000, 32).bp(0x02, 0x000022).u8(0x61);  // ends with a cut command
    memcpy(gx_ram(0x3000), list.bytes.data(), list.bytes.size());
    Stream s;
    // 0x80003000 reaches the list copied to 0x3000, while 0x81800000 is the first address past
    // RAM.
    s.call(0x80003000, uint32_t(list.bytes.size())).call(0x81800000, 32);
    testing::internal::CaptureStderr();
    gxtest::parse_all(s.bytes);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "gx: display list calls a display list\ngx: display list outside memory at 81800000\n");
    EXPECT_EQ(g_gx->bp[0x01], 0x11u);
    EXPECT_EQ(g_gx->bp[0x02], 0x22u);
    // The counter stands at two although a single list actually ran, so a refused call can be
    // counted too.
    EXPECT_EQ(g_gx->st[kStDisplayLists], 2u);
}

TEST_F(GxParser, DrawsRecordTheirPrimitiveAndDecodedVertices) {
    Stream s;
    gxtest::position_only_format(s, 3);
    s.draw(0x90, 3, 0);  // nothing to record
    s.draw(0x90, 3, 3);
    triangle(s, 5);
    gxtest::parse_all(s.bytes);
    // The draw with no vertices is counted here but leaves no record.
    EXPECT_EQ(g_gx->st[kStDraws], 2u);
    EXPECT_EQ(g_gx->st[kStVertices], 3u);
    const gxtest::Records records = gxtest::drain();
    ASSERT_EQ(records.size(), 1u) << describe(records);
    EXPECT_EQ(records[0].draw().primitive, 0x90);
    EXPECT_EQ(records[0].draw().flags, 0);
    ASSERT_EQ(records[0].batches().size(), 1u);
    const GVtx v = (*records[0].batches().begin()).vertex(1);
    EXPECT_EQ(v.pos[0], 1.0f);
    EXPECT_EQ(v.pos[2], 5.0f);
    EXPECT_EQ(v.color[0][0], 0xFF) << "absent colours are white";
}

TEST_F(GxParser, DrawBatching) {
    // Format 0: float xyz; format 1: the same with a direct RGBA8 colour 1.
    const auto with_colour1 = [](Stream& s) -> Stream& { return s.cp(0x50, 1u << 9 | 1u << 15).cp(0x71, 1u | 4u << 1 | 5u << 18); };
    const auto position_only = [](Stream& s) -> Stream& { return gxtest::position_only_format(s); };
    struct Case {
        const char* what;
        // Builds the whole stream for the case. The lambdas capture the helpers above by
        // reference, so they must run inside this test.
        std::function<void(Stream&)> build;
        const char* records;
    };
    const Case cases[] = {
        {"two triangle draws merge into one record",
         [&](Stream& s) { triangle(position_only(s).draw(0x90, 0, 3)); triangle(s.draw(0x90, 0, 3)); },
         "DRAW 90 flags 0 batches 3+3\n"},
        {"a BP write between them splits the record",
         [&](Stream& s) {
             triangle(position_only(s).draw(0x90, 0, 3));
             triangle(s.bp(0x01, 0).draw(0x90, 0, 3));
         },
         "DRAW 90 flags 0 batches 3\nBP 01 000000\nDRAW 90 flags 0 batches 3\n"},
        {"quads then triangles are two records",
         [&](Stream& s) {
             triangle(position_only(s).draw(0x80, 0, 3));
             triangle(s.draw(0x90, 0, 3));
         },
         "DRAW 80 flags 0 batches 3\nDRAW 90 flags 0 batches 3\n"},
        {"gaining colour 1 opens a record before the new batch",
         [&](Stream& s) {
             // A record has one set of flags for all its batches, so vertices with colour 1 (flags
             // 2) cannot join a record opened without it, even with the same primitive.
             triangle(position_only(s).draw(0x90, 0, 3));
             with_colour1(s).draw(0x90, 1, 3);
             for (int i = 0; i < 3; ++i) s.f32(0).f32(0).f32(0).u32(0x11223344);
         },
         "DRAW 90 flags 0 batches 3\nDRAW 90 flags 2 batches 3\n"},
        {"the format bits of the command byte are not part of the primitive",
         [&](Stream& s) {
             gxtest::position_only_format(s, 3);
             triangle(s.draw(0x90, 3, 3));
         },
         "DRAW 90 flags 0 batches 3\n"},
    };
    for (const Case& c : cases) {
        // A fresh front end for each case, so that no draw can merge into the record left by the
        // case before.
        gxtest::start_recording();
        Stream s;
        c.build(s);
        // CP loads record nothing; the draws are what is compared.
        gxtest::parse_all(s.bytes);
        EXPECT_EQ(describe(gxtest::drain()), c.records) << c.what;
    }
}

TEST_F(GxParser, RecordBytesAreExact) {
    Stream s;
    s.bp(0x28, 0x000040).xf(0x1009, {0x3F800000});
    gxtest::parse_all(s.bytes);
    // A BP record is a tag and one 32-bit word, 5 bytes. An XF record is a tag, a 16-bit address,
    // a 16-bit count and the words, here 9 bytes.
    const std::vector<uint8_t> expected = {kRecBp, 0x40, 0x00, 0x00, 0x28,          // register << 24 | value, little-endian
                                           kRecXf, 0x09, 0x10, 0x01, 0x00, 0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(g_gx->rec, expected);
    EXPECT_EQ(g_gx->rec_total, expected.size());
}

TEST_F(GxParser, FramesAndDrawDoneAskForAHandOver) {
    Stream s;
    s.bp(0x01, 0);
    gxtest::parse_all(s.bytes);
    EXPECT_FALSE(g_graphics_handover_due) << "ordinary records only accumulate";
    // Bit 14 of register 0x52 ends a frame here: it adds a FRAME record after the BP one and
    // counts in rec_frames.
    gxtest::parse_all(Stream().bp(0x52, 1u << 14).bytes);
    EXPECT_TRUE(g_graphics_handover_due);
    EXPECT_EQ(g_gx->rec_frames, 1);
    gx_submit_pending();
    EXPECT_FALSE(g_graphics_handover_due);
    EXPECT_EQ(render_queue_frames(), 1);
    gxtest::parse_all(Stream().bp(0x45, 0).bytes);
    EXPECT_TRUE(g_graphics_handover_due);
    EXPECT_EQ(g_gx->pe_ctrl & 8, 0) << "with a renderer, draw done waits for the replay";
    // The text covers both the chunk submitted above and the records still pending, in stream
    // order. Draw done has its own record and no BP 45 beside it.
    EXPECT_EQ(describe(gxtest::drain()), "BP 01 000000\nBP 52 004000\nFRAME\nDRAW DONE\n");
}

TEST_F(GxParser, UnmodelledFeaturesWarnOncePerValue) {
    Stream s;
    gxtest::position_only_format(s);
    // Warnings are remembered per feature and value: the repeated 1 stays silent while 2 is
    // reported. The Z texture is likewise named once, although two draws follow.
    s.bp(0x63, 1).bp(0x63, 1).bp(0x63, 2).bp(0xF4, 2u << 2);
    triangle(s.draw(0x90, 0, 3));
    triangle(s.draw(0x90, 0, 3));
    testing::internal::CaptureStderr();
    gxtest::parse_all(s.bytes);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "gx: TMEM preload 1\ngx: TMEM preload 2\ngx: Z texture (not drawn), op 2\n");
}

// Runs `body` in a scratch working directory with PELLAM_GXTRACE set to
// `frame` while the front end starts; returns the trace files' text by name.
std::map<std::string, std::string> traced(const char* frame, const std::function<void()>& body, int frames_ahead = 2) {
    // A writable array, because mkdtemp replaces the X's in place.
    char dir[] = "/tmp/gxtraceXXXXXX";
    EXPECT_TRUE(mkdtemp(dir));
    char old[4096];
    // The working directory belongs to the whole process, so it is saved here and restored before
    // the scratch directory is removed.
    EXPECT_TRUE(getcwd(old, sizeof old));
    EXPECT_EQ(chdir(dir), 0);
    // The variable must be set before start_recording() and is removed right after, so neither the
    // front end started below nor later tests begin a trace.
    setenv("PELLAM_GXTRACE", frame, 1);
    gxtest::start_recording(frames_ahead);
    unsetenv("PELLAM_GXTRACE");
    body();
    gxtest::start_recording();  // a fresh front end: the open trace file is left as it is
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::stringstream text;
        text << std::ifstream(entry.path()).rdbuf();
        files[entry.path().filename().string()] = text.str();
    }
    EXPECT_EQ(chdir(old), 0);
    std::filesystem::remove_all(dir);
    return files;
}

TEST_F(GxParser, TracesTheChosenFrame) {
    const auto files = traced("1", [] {
        Stream s;
        // The first 0x52 ends frame 0, so frame 1 runs from the CP load to the second 0x52. BP 02
        // already belongs to frame 2 and must not appear.
        s.bp(0x01, 0x10).bp(0x52, 1u << 14).cp(0x50, 0x200).xf(0x1000, {0x3F800000}).bp(0x52, 1u << 14).bp(0x02, 2);
        gxtest::parse_all(s.bytes);
        // Called while frame 2 is still open, so tracing waits for frame 3, which begins after the
        // next 0x52 and holds BP 04.
        gx_trace_next_frame();
        testing::internal::CaptureStderr();
        gxtest::parse_all(Stream().bp(0x03, 3).bp(0x52, 1u << 14).bp(0x04, 4).bp(0x52, 1u << 14).bp(0x05, 5).bytes);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "gx: tracing frame 3 to gxtrace_3.txt\n");
    });
    ASSERT_EQ(files.size(), 2u);
    // The records the frame left are read back below its commands when it ends.
    EXPECT_EQ(files.at("gxtrace_1.txt"),
              "CP 50 00000200\nXF 1000 1: 3F800000(1)\nBP 52 004000\n"
              "RECORDS 15 bytes at the frame's end\nREC XF 9: 1000 1\nREC BP 5: 52 004000\nREC FRAME 1\n");
    EXPECT_EQ(files.at("gxtrace_3.txt"),
              "BP 04 000004\nBP 52 004000\n"
              "RECORDS 11 bytes at the frame's end\nREC BP 5: 04 000004\nREC BP 5: 52 004000\nREC FRAME 1\n");
}

TEST_F(GxParser, TracesTheRecordsOfEachChunkHandedOverInTheFrame) {
    const auto files = traced("1", [] {
        Stream s;
        // The vertex format is loaded in frame 0, which keeps its CP lines out of the trace of
        // frame 1.
        gxtest::position_only_format(s).bp(0x52, 1u << 14);  // frame 0 ends
        gxtest::parse_all(s.bytes);
        gxtest::drain();
        s.bytes.clear();
        s.xf(0x1000, {1, 2});
        triangle(s.draw(0x90, 0, 3));
        triangle(s.draw(0x90, 0, 3));  // extends the draw record
        s.bp(0x45, 0);                 // draw done: a hand-over is due
        gxtest::parse_all(s.bytes);
        // Handing over in mid-frame empties the record buffer, so the trace has to list this chunk
        // now; the section at the frame's end covers just what was recorded afterwards.
        gxtest::drain();
        gxtest::parse_all(Stream().bp(0x01, 1).bp(0x52, 1u << 14).bp(0x02, 2).bytes);
        gxtest::drain();  // the next frame's chunk: nothing more is traced
    });
    // One record header, then two batches, each with its own header and three vertices, since the
    // second draw extends the first one's record.
    constexpr size_t kDraw = sizeof(DrawRecord) + 2 * (sizeof(DrawBatch) + 3 * sizeof(GVtx));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.at("gxtrace_1.txt"),
              "XF 1000 2: 00000001(1.4013e-45) 00000002(2.8026e-45)\n"
              "DRAW 90 fmt 0 n 3\nDRAW 90 fmt 0 n 3\nBP 45 000000\n"
              "RECORDS " + std::to_string(13 + kDraw + 1) + " bytes handed over\n"
              "REC XF 13: 1000 2\n"
              "REC DRAW " + std::to_string(kDraw) + ": 90 flags 0 batches 2 n 6\n"
              "REC DRAWDONE 1\n"
              "BP 01 000001\nBP 52 004000\n"
              "RECORDS 11 bytes at the frame's end\nREC BP 5: 01 000001\nREC BP 5: 52 004000\nREC FRAME 1\n");
}

TEST_F(GxParser, ARefusedHandOverIsTracedOnceItGoesThrough) {
    const auto files = traced(
        "1",
        [] {
            gxtest::parse_all(Stream().bp(0x52, 1u << 14).bytes);  // frame 0 ends
            g_graphics_handover_due = true;
            gx_submit_pending();  // its chunk fills the queue: one frame ahead at most
            gxtest::parse_all(Stream().xf(0x1000, {1}).bp(0x45, 0).bytes);
            PPCContext ctx{};  // a guest thread with external interrupts off never waits
            t_ppc.ctx = &ctx;
            gx_submit_pending();
            // The thread state must not keep pointing at `ctx`, which goes out of scope when the
            // lambda returns.
            t_ppc.ctx = nullptr;
            EXPECT_FALSE(g_gx->rec.empty()) << "the hand-over was refused";
            // Taking and finishing the queued chunks makes room, so the drain below can hand over
            // the records that were refused.
            RenderChunk chunk;
            while (render_queue_take(chunk, 0)) render_queue_done(chunk);
            gxtest::drain();
            gxtest::parse_all(Stream().bp(0x52, 1u << 14).bp(0x02, 2).bytes);
        },
        1);
    ASSERT_EQ(files.size(), 1u);
    // The 10 bytes (9 for XF, 1 for draw done) are listed once, although two hand-overs were
    // tried. The refused attempt must leave no trace section, or they would appear twice.
    EXPECT_EQ(files.at("gxtrace_1.txt"),
              "XF 1000 1: 00000001(1.4013e-45)\nBP 45 000000\n"
              "RECORDS 10 bytes handed over\nREC XF 9: 1000 1\nREC DRAWDONE 1\n"
              "BP 52 004000\n"
              "RECORDS 6 bytes at the frame's end\nREC BP 5: 52 004000\nREC FRAME 1\n");
}

}  // namespace
