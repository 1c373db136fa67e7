// The little JSON the server answers with, written by hand.
#pragma once

#include <string>
#include <string_view>

namespace vexmoor {

// A JSON string of code page 437 text (the data files' names).
std::string JsonCp437(std::string_view text);

// A JSON string of bytes passed as they are (file names, typed targets).
std::string JsonBytes(std::string_view text);

}  // namespace vexmoor
