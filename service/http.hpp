// The HTTP server library, included as a system header so its own warnings stay out of our -Werror
// build.
#pragma once
#pragma GCC system_header
#include <httplib.h>
