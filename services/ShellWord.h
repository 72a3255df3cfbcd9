#pragma once

#include <string>
#include <string_view>

namespace tidewell {

// Turns a value read from command output into exactly one word of a shell command line:
// letters and digits pass unchanged, anything else is single-quoted so that the shell
// neither splits nor expands it.
std::string shellWord(std::string_view value);

}  // namespace tidewell
