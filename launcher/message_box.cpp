/*
 * Prints the text to standard error first, then shows it in an SDL box without a parent window.
 */
#include "launcher/message_box.h"

#include <SDL.h>

#include <cstdio>

void show_message(const char* title, const char* text) {
    fprintf(stderr, "%s\n", text);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title, text, nullptr);
}
