// Helpers of the program generator, shared by its vertex and fragment halves.
#pragma once

#include <cstdint>
#include <string>

// Appends one formatted fragment (at most 1023 characters).
void w(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

void gen_vertex_program(const uint32_t* xf, uint8_t flags, std::string& out);
void gen_fragment_program(const uint32_t* bp, std::string& out);
