// The PC's parallel printer ports. Port LPTn is the file "lptn" in the
// current directory, opened for appending for the length of one download or
// printout: a spool that keeps the whole stream of a run in order. The file
// may be a link to a printer device or a FIFO, which then prints each
// printout as it arrives.
#pragma once

#include <string>
#include <string_view>

namespace vexmoor {

// "lpt2" when lpt2 is 1, "lpt1" when it is 0.
const char* PortName(int lpt2);

// Sends one printout: opens the port for appending (creating the spool
// file), writes `bytes` as they are and closes it. False, with a one-line
// reason in *error, when it cannot be opened; nothing is sent then. Printer
// errors are not reported (the printer's status was never looked at): a
// short or failed write only loses the bytes it could not send.
bool WritePort(int lpt2, std::string_view bytes, std::string* error);

}  // namespace vexmoor
