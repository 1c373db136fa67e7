// prnview: turns a printer spool file into page images and a PDF.
#pragma once

namespace vexmoor {

inline constexpr const char* kPdfName = "printout.pdf";

// The whole program; returns the exit status.
int PrnviewMain(int argc, char** argv);

}  // namespace vexmoor
