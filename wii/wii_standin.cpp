// Stand-in for the Wii system services until they exist: a 4:3 picture, no
// devices, no remotes.
#include "wii/wii.h"

bool sysconf_prepare(const std::string&, const SysconfOptions&) { return false; }
uint8_t sysconf_eurgb60() { return 1; }
void ios_init(const std::string&, const std::string&) {}
void wpad_install() {}
