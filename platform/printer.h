// The PC's parallel printer ports. Port LPTn is the file "lptn" in the
// current directory, opened for appending for the length of one download or
// printout: a spool that keeps the whole stream of a run in order. The file
// may be a link to a printer device or a FIFO, which then prints as it goes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vexmoor {

// "lpt2" when lpt2 is 1, "lpt1" when it is 0.
const char* PortName(int lpt2);

// Opens the port for appending (creating the spool file). False, with a
// one-line reason in *error, when it cannot be opened; nothing is sent then.
bool OpenPort(int lpt2, std::string* error);

// Sends what is still buffered and closes the port. Safe when not open.
void ClosePort();

bool PortIsOpen();

// The byte channel (the BIOS print-one-character service): one byte, as it is.
void PortByte(uint8_t c);

// The text channel (the printer device written as a text file): every LF
// becomes CR LF. Both channels feed one ordered sink.
void PortText(std::string_view text);

}  // namespace vexmoor
