// The sample game's disc: its main program and a title file.
#pragma once

#include "sample/disc/disc_builder.h"

// The description of the sample disc, whose main program matches the sample
// game module's addresses.
DiscSpec sample_disc_spec();
