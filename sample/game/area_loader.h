// The area loader: a second guest thread that reads the next area's file from
// the disc while the scene runs.
#pragma once

#include <cstdint>

#include "runtime/ppc_interface.h"
#include "sample/game/area.h"
#include "sample/toolkit/module_tables.h"

// Adds the loader thread's entry to the module's tables.
void area_loader_register(guest::ModuleTables& tables);

// Creates and starts the loader thread (call once, after OSInit and
// guest::hw::init). It waits for requests on an OS message queue.
void loader_start(PPCContext& ctx);

// Asks the loader thread for area `area` (0 to kAreaCount - 1); loader_ready()
// is false until it has been read and checked.
void loader_request(PPCContext& ctx, uint32_t area);

// True when the last requested area is loaded.
bool loader_ready();

// The last loaded area (valid when loader_ready()). A missing or malformed file
// leaves a one-orb stand-in area and a console line.
const sample::Area& loader_area();
