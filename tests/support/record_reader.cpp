/*
 * Walks a packed stream of render records from front to back, turns it into Record values, and
 * prints such values as text. In read_records a kind byte decides which fields follow, and a
 * record is kept only once its whole payload was there. The cursor's failure flag sticks, so a
 * case takes its fields in a row and leaves the check to the end of the loop. Faults go to gtest,
 * and the records read before them are returned.
 */
#include "tests/support/record_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Cursor over bytes it only refers to, so the vector must outlive it.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    bool done() const { return at_ >= bytes_.size(); }
    bool ok() const { return ok_; }

    // Copies the bytes as they lie: fields need no alignment and are in host byte order. Past the
    // end it returns a zero value and does not advance.
    template <typename T>
    T take() {
        T value{};
        if (!has(sizeof value)) return value;
        memcpy(&value, bytes_.data() + at_, sizeof value);
        at_ += sizeof value;
        return value;
    }
    void take_bytes(void* out, size_t n) {
        if (!has(n)) return;
        memcpy(out, bytes_.data() + at_, n);
        at_ += n;
    }

private:
    bool has(size_t n) {
        // After one failure even a shorter read that would fit is refused, so nothing is decoded
        // from a wrong position.
        if (ok_ && at_ + n <= bytes_.size()) return true;
        ok_ = false;
        return false;
    }
    const std::vector<uint8_t>& bytes_;
    size_t at_ = 0;
    bool ok_ = true;
};

}  // namespace

std::vector<Record> read_records(const std::vector<uint8_t>& bytes) {
    std::vector<Record> out;
    Reader in(bytes);
    while (!in.done() && in.ok()) {
        Record r;
        r.kind = static_cast<RecordKind>(in.take<uint8_t>());
        switch (r.kind) {
        case kRecBp: r.word = in.take<uint32_t>(); break;
        case kRecXf: {
            r.xf_address = in.take<uint16_t>();
            const uint16_t count = in.take<uint16_t>();
            // Stopping at the first failed read keeps a wrong count from filling the vector with
            // zeros.
            for (uint16_t i = 0; i < count && in.ok(); ++i) r.xf_words.push_back(in.take<uint32_t>());
            break;
        }
        case kRecDraw: {
            r.primitive = in.take<uint8_t>();
            r.flags = in.take<uint8_t>();
            const uint32_t batches = in.take<uint32_t>();
            for (uint32_t b = 0; b < batches && in.ok(); ++b) {
                const uint32_t n = in.take<uint32_t>();
                // Tested before the vector is made, so a damaged count cannot request a huge
                // allocation. The limit is the whole stream; take_bytes then checks against what
                // is left.
                if (n > bytes.size() / sizeof(GVtx)) {
                    ADD_FAILURE() << "draw batch of " << n << " vertices runs past the stream";
                    return out;
                }
                std::vector<GVtx> batch(n);
                in.take_bytes(batch.data(), n * sizeof(GVtx));
                r.batches.push_back(std::move(batch));
            }
            break;
        }
        case kRecTexture: {
            r.map = in.take<uint8_t>();
            r.word = in.take<uint32_t>();
            r.width = in.take<uint16_t>();
            r.height = in.take<uint16_t>();
            r.levels = in.take<uint8_t>();
            // Levels follow one another, each side halving down to 1: 8x4 with 2 levels takes
            // 8*4*4 + 4*2*4 = 160 bytes.
            size_t size = 0;
            for (int i = 0; i < r.levels; ++i)
                size += static_cast<size_t>(std::max(r.width >> i, 1)) * static_cast<size_t>(std::max(r.height >> i, 1)) * 4;
            if (size > bytes.size()) {
                ADD_FAILURE() << "texture upload runs past the stream";
                return out;
            }
            r.texels.resize(size);
            in.take_bytes(r.texels.data(), size);
            break;
        }
        case kRecBindTexture:
        case kRecBindCopy:
            r.map = in.take<uint8_t>();
            r.word = in.take<uint32_t>();
            break;
        case kRecFrame:
        case kRecDrawDone: break;
        // Records carry no length, so an unknown kind cannot be skipped and reading ends here.
        default:
            ADD_FAILURE() << "bad record byte " << int(r.kind);
            return out;
        }
        if (!in.ok()) {
            ADD_FAILURE() << "record of kind " << int(r.kind) << " cut short";
            return out;
        }
        out.push_back(std::move(r));
    }
    return out;
}

std::string describe(const std::vector<Record>& records) {
    std::string text;
    char line[96];
    for (const Record& r : records) {
        switch (r.kind) {
        case kRecBp: snprintf(line, sizeof line, "BP %02X %06X", r.bp_register(), r.bp_value()); break;
        case kRecXf: snprintf(line, sizeof line, "XF %04X x%zu", r.xf_address, r.xf_words.size()); break;
        case kRecDraw: {
            int n = snprintf(line, sizeof line, "DRAW %02X flags %X batches", r.primitive, r.flags);
            // Below 80 at least 17 of the 96 bytes are free, enough for a separator and a 32-bit
            // count; further batches are left out.
            for (size_t i = 0; i < r.batches.size() && n < 80; ++i)
                n += snprintf(line + n, sizeof line - n, "%s%zu", i ? "+" : " ", r.batches[i].size());
            break;
        }
        case kRecTexture:
            snprintf(line, sizeof line, "TEXTURE map %u id %u %ux%u levels %u", r.map, r.word, r.width, r.height, r.levels);
            break;
        case kRecBindTexture: snprintf(line, sizeof line, "BIND map %u id %u", r.map, r.word); break;
        case kRecBindCopy: snprintf(line, sizeof line, "BIND COPY map %u %08X", r.map, r.word); break;
        case kRecFrame: snprintf(line, sizeof line, "FRAME"); break;
        case kRecDrawDone: snprintf(line, sizeof line, "DRAW DONE"); break;
        // The buffer is shared by all records; without this case an unknown kind would repeat the
        // previous line.
        default: snprintf(line, sizeof line, "?? %02X", r.kind); break;
        }
        text += line;
        text += '\n';
    }
    return text;
}
