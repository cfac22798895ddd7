// How the view layer stops the process on a condition it cannot recover from.
#pragma once

#include <string_view>

namespace dravel_compositor {

// Writes the message as one line on standard error and aborts.
[[noreturn]] void fatal(std::string_view message);

}  // namespace dravel_compositor
