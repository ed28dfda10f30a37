// How many files the process may hold open.
#pragma once

// Raises the soft limit on open files to the hard limit: a disc has more
// files than the usual soft limit of 1024.
void raise_open_file_limit();
