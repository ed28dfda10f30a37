// The console's system settings file, "SYSCONF": its items, and the file's
// format read and written byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sysconf_file {

constexpr size_t kFileSize = 0x4000;
constexpr size_t kItemsEnd = 0x3FFC;  // where "SCed" begins

enum ItemType : uint8_t {
    kLargeArray = 1,  // 1-65536 bytes, a 16-bit length - 1 before them
    kSmallArray = 2,  // 1-256 bytes, an 8-bit length - 1 before them
    kByte = 3,
    kShort = 4,
    kLong = 5,
    kLongLong = 6,
    kBool = 7,
};

struct Item {
    uint8_t type = kByte;
    std::string name;  // 1-32 bytes
    std::vector<uint8_t> data;
};

// The items of a new console.
std::vector<Item> defaults();

// False when `file` is not a well-formed SYSCONF.
bool parse(const std::vector<uint8_t>& file, std::vector<Item>& items);

// The 16384-byte file of `items`; a fatal stop when they do not fit.
std::vector<uint8_t> serialise(const std::vector<Item>& items);

// Gives the first item called `name` the single data byte `value`, keeping its
// type; appends a byte item when there is none.
void set_byte(std::vector<Item>& items, const std::string& name, uint8_t value);

}  // namespace sysconf_file
