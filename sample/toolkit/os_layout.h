// The guest OS's records and fixed addresses: the console's own layout, as
// the host names it.
#pragma once

#include "runtime/os_layout.h"

namespace guest::os {

using namespace ::os_layout;

}  // namespace guest::os
