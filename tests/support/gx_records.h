// Render records as tests keep them: read with the front end's own reader,
// the views kept together with the chunk bytes they point into, and one line
// of text per record for readable failure messages.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gx/render_records.h"

namespace gxtest {

class Records {
public:
    Records() = default;
    explicit Records(const std::vector<uint8_t>& chunk) { append(chunk); }

    // Reads a copy of `chunk`; a malformed chunk fails the calling test and
    // keeps what was read before the fault.
    void append(const std::vector<uint8_t>& chunk) {
        auto bytes = std::make_shared<const std::vector<uint8_t>>(chunk);
        RecordReader reader(*bytes);
        for (const RecordView& r : reader) views_.push_back(r);
        if (reader.failed()) ADD_FAILURE() << reader.fault();
        chunks_.push_back(std::move(bytes));
    }
    void append(const Records& other) {
        chunks_.insert(chunks_.end(), other.chunks_.begin(), other.chunks_.end());
        views_.insert(views_.end(), other.views_.begin(), other.views_.end());
    }
    // The records for which keep(record) holds.
    template <typename Keep>
    Records filtered(Keep keep) const {
        Records out;
        out.chunks_ = chunks_;
        for (const RecordView& r : views_)
            if (keep(r)) out.views_.push_back(r);
        return out;
    }

    size_t size() const { return views_.size(); }
    bool empty() const { return views_.empty(); }
    const RecordView& operator[](size_t i) const { return views_[i]; }
    const RecordView& back() const { return views_.back(); }
    std::vector<RecordView>::const_iterator begin() const { return views_.begin(); }
    std::vector<RecordView>::const_iterator end() const { return views_.end(); }

private:
    std::vector<std::shared_ptr<const std::vector<uint8_t>>> chunks_;
    std::vector<RecordView> views_;
};

inline std::vector<uint32_t> xf_words(const RecordView& r) {
    std::vector<uint32_t> words(r.xf().count);
    for (size_t i = 0; i < words.size(); ++i) words[i] = r.xf_word(i);
    return words;
}

// The map and the texture id (or copy address) of a texture upload or bind.
inline uint8_t map(const RecordView& r) { return r.kind == kRecTexture ? r.texture().map : r.bind().map; }
inline uint32_t source(const RecordView& r) { return r.kind == kRecTexture ? r.texture().id : r.bind().source; }

inline std::vector<uint8_t> texels(const RecordView& r) {
    const std::span<const uint8_t> t = r.texels();
    return {t.begin(), t.end()};
}

// "BP 52 004000", "XF 1020 x7", "DRAW 90 flags 1 batches 3+3", "TEXTURE map 0 id 1 8x4 levels 1",
// "BIND map 1 id 1", "BIND COPY map 0 00100000", "FRAME", "DRAW DONE".
inline std::string describe(const RecordView& r) {
    char line[96];
    switch (r.kind) {
    case kRecBp: snprintf(line, sizeof line, "BP %02X %06X", r.bp().reg(), r.bp().value()); break;
    case kRecXf: snprintf(line, sizeof line, "XF %04X x%u", unsigned{r.xf().address}, unsigned{r.xf().count}); break;
    case kRecDraw: {
        int n = snprintf(line, sizeof line, "DRAW %02X flags %X batches", r.draw().primitive, r.draw().flags);
        bool first = true;
        for (const DrawBatchView b : r.batches()) {
            if (n >= 80) break;
            n += snprintf(line + n, sizeof line - n, "%s%u", first ? " " : "+", b.count);
            first = false;
        }
        break;
    }
    case kRecTexture: {
        const TextureRecord t = r.texture();
        snprintf(line, sizeof line, "TEXTURE map %u id %u %ux%u levels %u", t.map, unsigned{t.id}, unsigned{t.width},
                 unsigned{t.height}, t.levels);
        break;
    }
    case kRecBindTexture: snprintf(line, sizeof line, "BIND map %u id %u", r.bind().map, unsigned{r.bind().source}); break;
    case kRecBindCopy: snprintf(line, sizeof line, "BIND COPY map %u %08X", r.bind().map, unsigned{r.bind().source}); break;
    case kRecFrame: snprintf(line, sizeof line, "FRAME"); break;
    case kRecDrawDone: snprintf(line, sizeof line, "DRAW DONE"); break;
    }
    return line;
}

inline std::string describe(const Records& records) {
    std::string text;
    for (const RecordView& r : records) text += describe(r) + "\n";
    return text;
}

}  // namespace gxtest
