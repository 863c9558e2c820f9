// The one write to a descriptor under the program's end by a signal: the
// output and the status line both write through it, so a Ctrl-C never cuts a
// line in two.
#pragma once

#include <string_view>

namespace kelvane::cli {

// Writes everything, or returns the errno of the failure; interrupted by a
// signal that ends the run, no more than to the end of the line under way.
int WriteAll(int fd, std::string_view bytes);

}  // namespace kelvane::cli
