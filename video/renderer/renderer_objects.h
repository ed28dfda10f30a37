// The renderer's fixed objects and OpenGL state, made once before the frame
// loop: the EFB at scale S, the copy framebuffer, the persistently mapped
// vertex ring with its quad indices and vertex array, the uniform blocks, the
// samplers and the EFB copy program (linked by program_link.h). Fatal stops
// name what failed.
#pragma once

// Sets the fixed state, makes every object into g_video (whose S is already
// chosen), binds the EFB for drawing and reading and clears it.
void renderer_objects_create();
