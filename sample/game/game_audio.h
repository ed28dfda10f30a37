// The garden's music and sound effects, through the AX voice driver: a tune
// of several ADPCM voices (bass, lead, pad, drums) with looping instrument
// sounds, volume envelopes and an echo on the aux A bus.
#pragma once

#include <cstdint>

#include "runtime/ppc_interface.h"
#include "sample/toolkit/module_tables.h"

// Adds the audio callbacks (echo, sequencer) to the module's tables.
void game_audio_register(guest::ModuleTables& tables);

// Starts the audio driver, loads the sounds and the tune from the disc and
// starts the music. Needs OSInit and guest::hw::init first. Without the
// files the game goes on silent, with a console line.
void music_start(PPCContext& ctx);

// Once per video frame: the music's master volume (a fade-in, and a dip
// while an effect plays).
void music_update(PPCContext& ctx);

enum class Sfx { kStart, kJump, kCollect, kSave };

// Plays an effect on a free effect voice (the oldest one when all are busy).
void play_sfx(PPCContext& ctx, Sfx sfx);
