// Database files as a whole: creating one.
#pragma once

#include <string>

#include "square.h"

namespace vexmoor {

// Writes a database of height x width zero squares into the open, empty
// file `fd`; false with errno set.
bool WriteEmptyMap(int fd, int height, int width);

// Creates (truncating) a database of height x width zero squares. On a
// failure the partial file is removed and the reason is put in *error.
// `exclusive` fails instead when the name exists, so nothing is ever
// overwritten, whatever appears between a check and the creation.
bool CreateMap(const std::string& name, int height, int width, std::string* error, bool exclusive = false);

}  // namespace vexmoor
