// The library before a change, loaded beside the one built here
// (--before=PATH), so that the suite states its speed ratios from one run.
#pragma once

#include "vantrel.h"

namespace bench {

using VantrelCall = decltype(&::vantrel);

// Loads `vantrel` from the shared library at path; false (with a message on
// stderr) when it cannot.
bool load_before(const char *path);

// The loaded `vantrel`, or null when no library was given.
VantrelCall before_vantrel();

} // namespace bench
