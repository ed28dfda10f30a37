/*
 * Keeps the list that layers join during static initialisation, from which rt_game_install later
 * logs and installs each one.
 */
#include "boot/game_layer.h"

#include "runtime/log.h"

std::vector<Layer>& layers() {
    static std::vector<Layer> registry;
    return registry;
}

RtGameLayer::RtGameLayer(const char* name, void (*install)()) { layers().push_back({name, install}); }

void rt_game_install() {
    for (const Layer& layer : layers()) {
        rt_log("kestrel: game layer %s", layer.name);
        layer.install();
    }
}
