// The paste buffer as a file in the user's state folder ("paste"), so that
// what was copied outlives the editor and can be pasted into another map.
// Little-endian: "VXPASTE1", the width and height (16 bits each), the
// squares column by column (8 bytes each), then the CRC-32 of every byte
// before it. Written under a temporary name and renamed, so a stop never
// leaves half a buffer.
#pragma once

#include <string>

#include "blockops.h"

namespace vexmoor {

// Saves b, and sets b.sum.
bool SavePasteBuffer(PasteBuffer& b, std::string* error);

// The buffer last saved; an empty one when nothing was ever copied. False
// with a one-line reason when the file cannot be read or is damaged.
bool LoadPasteBuffer(PasteBuffer* b, std::string* error);

}  // namespace vexmoor
