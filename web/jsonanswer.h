// The server's JSON answers, for every route that gives one.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "connections.h"

namespace vexmoor {

using Json = nlohmann::ordered_json;  // the keys in the order they are set

// Texts of the data files are code page 437; file names and typed targets
// go as their bytes (a byte that is no UTF-8 as U+FFFD).
Json Cp437(std::string_view text);

// `j` as an answer that no cache keeps.
Answer JsonAnswer(const Json& j, int status = 200);

}  // namespace vexmoor
