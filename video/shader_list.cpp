// Shader list lines and source hashes.
#include "video/shader_list.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <sstream>

#include "video/gx_fields.h"

std::string shader_list_line(const GxShaderReg* regs, int count) {
    std::string line;
    char token[32];
    for (int i = 0; i < count; i++) {
        const char* sep = i == 0 ? "" : " ";
        // The flags entry has no address. The longest other token is a space, the kind, four
        // address digits, '=' and eight value digits: 15 characters plus the terminator.
        if (regs[i].kind == 'v') snprintf(token, sizeof token, "%sv=%X", sep, regs[i].value);
        else snprintf(token, sizeof token, "%s%c%02X=%X", sep, regs[i].kind, regs[i].address, regs[i].value);
        line += token;
    }
    return line;
}

bool list_source(const std::string& line, std::string& vertex_source, std::string& fragment_source) {
    static uint32_t bp[256], xf[kXfFileWords];  // large; the video thread alone calls this
    // The static arrays still hold the previous line's values. A register the line leaves out must
    // read as zero.
    std::fill(std::begin(bp), std::end(bp), 0);
    std::fill(std::begin(xf), std::end(xf), 0);
    uint8_t flags = 0;
    std::istringstream tokens(line);
    std::string token;
    bool any = false;
    while (tokens >> token) {
        any = true;
        unsigned address = 0, value = 0;
        int used = -1;
        const char* rest = token.c_str() + 1;
        switch (token[0]) {
        case 'v':
            // %n gives the characters consumed and is not counted in sscanf's result. Comparing it
            // with the rest of the token rejects trailing text: "v=2z" consumes 2 of 3 characters.
            if (sscanf(rest, "=%x%n", &value, &used) != 1 || size_t(used) != token.size() - 1) return false;
            flags = uint8_t(value);
            break;
        case 'x':
        case 'b':
            if (sscanf(rest, "%x=%x%n", &address, &value, &used) != 2 || size_t(used) != token.size() - 1) return false;
            if (token[0] == 'b') {
                if (address >= 0x100) return false;
                bp[address] = value;
            } else {
                // The upper bound keeps the write inside xf. If an address appears twice, the
                // later token wins.
                if (address < 0x1000 || address >= kXfFileWords) return false;
                xf[address] = value;
            }
            break;
        default:
            return false;
        }
    }
    // A line of blanks yields no token and is refused like an empty one.
    if (!any) return false;
    gx_shader_gen(bp, xf, flags, vertex_source, fragment_source);
    return true;
}

uint64_t source_hash(const std::string& driver_identity, const std::string& combined_source) {
    // The bytes are taken as unsigned char below; a signed char above 0x7F would sign-extend and
    // change the upper bits of the hash.
    uint64_t h = 0xcbf29ce484222325ull;
    for (const std::string* s : {&driver_identity, &combined_source})
        for (unsigned char c : *s) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

std::vector<ListLine> shader_list_lines(const std::string& file_text) {
    std::vector<ListLine> lines;
    std::istringstream in(file_text);
    std::string text;
    // Skipped lines are counted too: after a comment and a blank line, the first entry has number
    // 3.
    for (unsigned number = 1; std::getline(in, text); number++) {
        // getline removes only the newline, so a blank line with CRLF ending is still "\r" here.
        // It must be stripped before the empty test.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.empty() || text[0] == '#') continue;
        lines.push_back({number, text});
    }
    return lines;
}
