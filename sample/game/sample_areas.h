// The garden's areas as the disc tool writes them ("area0.bin" ...).
#pragma once

#include <vector>

#include "sample/disc/disc_builder.h"
#include "sample/game/area.h"

std::vector<sample::Area> sample_areas();
std::vector<DiscFile> sample_area_files();
