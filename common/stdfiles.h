// The three standard descriptors, open before anything else is.
#pragma once

namespace vexmoor {

// Opens /dev/null onto each of descriptors 0, 1 and 2 that is closed, so that
// no file the program opens later takes one of them. Called first in main.
void OpenStandardFiles();

}  // namespace vexmoor
