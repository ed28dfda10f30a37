// sysconf_prepare: the system settings file made ready before a Wii disc
// boots, with the runner's aspect and language applied.
#include "wii/sysconf.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "runtime/log.h"
#include "wii/wii.h"

namespace fs = std::filesystem;

namespace {

uint8_t g_sysconf_eurgb60 = 1;

// The data byte of the first one-byte item called `name`, or `fallback`.
uint8_t byte_of(const std::vector<sysconf_file::Item>& items, const char* name, uint8_t fallback) {
    for (const sysconf_file::Item& it : items)
        if (it.name == name && it.data.size() == 1) return it.data[0];
    return fallback;
}

// Replaces the file at `path` with `bytes` in one step: a failed write
// leaves the old file as it was.
void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string temporary = path + ".new";
    FILE* f = fopen(temporary.c_str(), "wb");
    if (!f) rt_die("sysconf: cannot write %s", path.c_str());
    const bool written = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (fclose(f) != 0 || !written) {
        remove(temporary.c_str());
        rt_die("sysconf: cannot write %s", path.c_str());
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error) rt_die("sysconf: cannot write %s", path.c_str());
}

// A settings file that cannot serve stays beside the new one as
// "SYSCONF.bad", replacing an older one, so that nothing of the player's is
// lost silently.
void keep_aside(const std::string& path) {
    const std::string kept = path + ".bad";
    std::error_code error;
    fs::rename(path, kept, error);
    if (error) rt_die("sysconf: cannot keep %s as %s: %s", path.c_str(), kept.c_str(), error.message().c_str());
    rt_log("sysconf: the old file is kept as %s", kept.c_str());
}

}  // namespace

uint8_t sysconf_eurgb60() { return g_sysconf_eurgb60; }

bool sysconf_prepare(const std::string& nand_dir, const SysconfOptions& options) {
    const std::string dir = nand_dir + "/shared2/sys";
    const std::string path = dir + "/SYSCONF";
    std::error_code error;
    fs::create_directories(dir, error);

    std::vector<uint8_t> old;
    std::vector<sysconf_file::Item> items;
    std::ifstream in(path, std::ios::binary);
    const bool opened = in.is_open();
    if (opened) old.assign(std::istreambuf_iterator<char>(in), {});
    in.close();
    const bool present = opened || fs::symlink_status(path, error).type() != fs::file_type::not_found;
    const bool built_defaults = !opened || !sysconf_file::parse(old, items);
    if (built_defaults && present) {
        if (opened) rt_log("sysconf: %s is not a SYSCONF: writing a new one", path.c_str());
        else rt_log("sysconf: cannot read %s: writing a new one", path.c_str());
        keep_aside(path);
        old.clear();
    }
    if (built_defaults) items = sysconf_file::defaults();

    if (options.aspect >= 0) sysconf_file::set_byte(items, "IPL.AR", static_cast<uint8_t>(options.aspect));
    if (options.language >= 0) sysconf_file::set_byte(items, "IPL.LNG", static_cast<uint8_t>(options.language));
    const std::vector<uint8_t> image = sysconf_file::serialise(items);
    const bool chosen = options.aspect >= 0 || options.language >= 0;
    if ((built_defaults || chosen) && old != image) write_file(path, image);

    g_sysconf_eurgb60 = byte_of(items, "IPL.E60", 1) == 1 ? 1 : 0;
    const bool wide = byte_of(items, "IPL.AR", 0) == 1;
    const unsigned language = byte_of(items, "IPL.LNG", 1);
    rt_log("sysconf: %s, language %u", wide ? "16:9" : "4:3", language);
    return wide;
}
