/*
 * Converts a fixed-size big-endian settings image to and from a list of typed, named items. The
 * image holds a magic, an item count, a table of 16-bit offsets and the packed items, with a
 * closing magic at kItemsEnd. parse checks the offsets and lengths it reads against the image
 * before copying an item out, and serialise rebuilds the whole image in list order. In between,
 * the list can be changed with set_byte, and defaults gives a complete list to start from.
 */
#include <cstring>

#include "runtime/log.h"
#include "wii/sysconf.h"

namespace sysconf_file {

namespace {

constexpr char kMagic[] = "SCv0";
constexpr char kEndMagic[] = "SCed";
constexpr size_t kCountOffset = 4;
constexpr size_t kTableOffset = 6;
constexpr size_t kLastItemOffset = 16382;
constexpr size_t kLastDataOffset = 0x3FFF;
constexpr uint8_t kNameLengthMask = 0x1F;

uint16_t be16_at(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

void put16(std::vector<uint8_t>& b, size_t at, size_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

// Bytes of data of a fixed-size type; 0 for the arrays and invalid types.
size_t fixed_length(uint8_t type) {
    switch (type) {
    case kByte:
    case kBool: return 1;
    case kShort: return 2;
    case kLong: return 4;
    case kLongLong: return 8;
    default: return 0;
    }
}

Item item(uint8_t type, const char* name, std::vector<uint8_t> data) { return {type, name, std::move(data)}; }

}  // namespace

// Data is kept as the raw big-endian bytes of the image, so the long BT.SENS with the value 3 is
// written 0, 0, 0, 3.
std::vector<Item> defaults() {
    return {
        item(kLargeArray, "BT.DINF", std::vector<uint8_t>(0x461)),
        item(kLong, "BT.SENS", {0, 0, 0, 3}),
        item(kByte, "BT.BAR", {1}),
        item(kByte, "BT.SPKV", {0x58}),
        item(kByte, "BT.MOT", {1}),
        item(kByte, "IPL.LNG", {1}),
        item(kByte, "IPL.AR", {1}),
        item(kByte, "IPL.SND", {1}),
        item(kByte, "IPL.PGS", {0}),
        item(kByte, "IPL.E60", {1}),
        item(kByte, "IPL.SSV", {1}),
        item(kByte, "IPL.DH", {0}),
        item(kLong, "IPL.CB", {0, 0, 0, 0}),
        item(kSmallArray, "IPL.IDL", {0, 1}),
    };
}

// On false, items may still hold the entries read before the bad one, so the list is only
// meaningful when the result is true.
bool parse(const std::vector<uint8_t>& file, std::vector<Item>& items) {
    items.clear();
    if (file.size() != kFileSize || memcmp(file.data(), kMagic, 4) != 0) return false;
    const size_t n = be16_at(file, kCountOffset);
    // The table has one entry more than there are items; for 14 items it takes 30 bytes and ends
    // at offset 36.
    if (kTableOffset + 2 * (n + 1) > kFileSize) return false;
    for (size_t i = 0; i < n; ++i) {
        const size_t offset = be16_at(file, kTableOffset + 2 * i);
        if (offset > kLastItemOffset) return false;
        const uint8_t header = file[offset];
        // The low five bits hold the name length less one, so 0 to 31 stand for 1 to 32
        // characters; the type sits in the top three bits.
        const size_t name_length = (header & kNameLengthMask) + 1u;
        size_t data = offset + 1 + name_length;
        if (data > kLastDataOffset) return false;
        const uint8_t type = header >> 5;
        size_t length = fixed_length(type);
        if (type == kLargeArray) {
            if (data + 2 > kFileSize) return false;
            // Array lengths are also stored less one: 0x0460 here means 0x461 bytes.
            length = be16_at(file, data) + 1u;
            data += 2;
        } else if (type == kSmallArray) {
            length = file[data] + 1u;
            data += 1;
        } else if (length == 0) {
            return false;
        }
        if (data + length > kItemsEnd) return false;
        items.push_back({type, std::string(file.begin() + offset + 1, file.begin() + offset + 1 + name_length),
                         std::vector<uint8_t>(file.begin() + data, file.begin() + data + length)});
    }
    return true;
}

std::vector<uint8_t> serialise(const std::vector<Item>& items) {
    std::vector<uint8_t> file(kFileSize);
    memcpy(file.data(), kMagic, 4);
    const size_t n = items.size();
    put16(file, kCountOffset, n);
    // Items start right after the n + 1 table entries: 6 + 2 * (n + 1) is 8 + 2 * n.
    size_t offset = 8 + 2 * n;
    for (size_t i = 0; i < n; ++i) {
        const Item& it = items[i];
        // The 3 covers the header byte and the longest length field, two bytes, so an item that
        // passes stays clear of the end magic.
        if (offset + it.name.size() + it.data.size() + 3 > kItemsEnd) rt_die("sysconf: the items do not fit");
        put16(file, kTableOffset + 2 * i, offset);
        file[offset++] = static_cast<uint8_t>(it.type << 5 | ((it.name.size() - 1) & kNameLengthMask));
        memcpy(&file[offset], it.name.data(), it.name.size());
        offset += it.name.size();
        if (it.type == kLargeArray) {
            put16(file, offset, it.data.size() - 1);
            offset += 2;
        } else if (it.type == kSmallArray) {
            file[offset++] = static_cast<uint8_t>(it.data.size() - 1);
        }
        memcpy(&file[offset], it.data.data(), it.data.size());
        offset += it.data.size();
    }
    // The extra table entry holds the offset just past the last item.
    put16(file, kTableOffset + 2 * n, offset);
    memcpy(&file[kItemsEnd], kEndMagic, 4);
    return file;
}

// Changes the first item of that name, or appends a new byte item. An existing item keeps its
// type, so the name has to belong to a one-byte setting for data and type to agree.
void set_byte(std::vector<Item>& items, const std::string& name, uint8_t value) {
    for (Item& it : items) {
        if (it.name != name) continue;
        it.data = {value};
        return;
    }
    items.push_back({kByte, name, {value}});
}

}  // namespace sysconf_file
