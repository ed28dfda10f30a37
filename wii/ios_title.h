// The running title as IOS knows it, and the host directory that plays the NAND.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern std::vector<uint8_t> g_ticket;
extern std::vector<uint8_t> g_tmd;
extern uint64_t g_title;
extern std::string g_nand;

// The title's data directory on the NAND: "/title/%08x/%08x/data".
std::string ios_title_data_dir(uint64_t title);
