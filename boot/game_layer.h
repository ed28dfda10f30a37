// Game layers: what is particular to one game, installed after the runtime's
// own hooks so that a layer may also replace one of them.
#pragma once

#include <vector>

struct Layer {
    const char* name;
    void (*install)();
};

// Registered layers in registration order; created on first use, so a layer
// in any source file registers whatever the order of static initialisation.
std::vector<Layer>& layers();

// Define one as a namespace-scope static object to register a layer.
class RtGameLayer {
public:
    RtGameLayer(const char* name, void (*install)());
};

// Runs every registered layer's install function, in registration order.
void rt_game_install();
