// The runner: boots the disc directory in argv[1] with the options after it.
#pragma once

// Returns the exit status; a successful run ends the process itself.
int kestrel_main(int argc, char** argv);
