#pragma once

#include <optional>

namespace cli {

// How many columns the terminal on standard output has now; nothing when standard output is no
// terminal or the terminal does not say. One file per system asks it.
std::optional<int> terminalColumns();

} // namespace cli
