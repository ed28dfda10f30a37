// The window's start-up on the offscreen driver, and the loader's account of
// missing entry points.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/gl_test_context.h"
#include "video/renderer/gl_functions.h"

namespace {

TEST(GlWindow, OpensACoreContextWithEveryEntryPoint) {
    ASSERT_NE(gl_test_context(), nullptr);
    using namespace gl;
#define GL_EXPECT_LOADED(type, name) EXPECT_NE(name, nullptr) << #name;
    GL_FUNCTION_LIST(GL_EXPECT_LOADED)
#undef GL_EXPECT_LOADED
    const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    EXPECT_EQ(version.rfind("4.5", 0), 0u) << version;
}

TEST(GlLoader, NamesEveryMissingEntryPointAndFails) {
    gl_test_context();  // keeps the real pointers for the other tests afterwards
    testing::internal::CaptureStderr();
    const bool complete = gl::gl_load_functions([](const char* name) -> void* {
        if (!strcmp(name, "glClipControl") || !strcmp(name, "glFenceSync")) return nullptr;
        static int anything;
        return &anything;
    });
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(complete);
    EXPECT_EQ(log, "video: no glClipControl\nvideo: no glFenceSync\n");
    gl::gl_load_functions([](const char* name) { return SDL_GL_GetProcAddress(name); });
}

}  // namespace
