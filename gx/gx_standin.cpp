// Stand-in for the graphics front end until it exists: nothing is recorded.
#include "gx/gx.h"

void gx_init() {}
void gx_report() {}
void gx_submit_pending() {}
