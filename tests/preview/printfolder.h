// Printouts made by the editor's print library in a fresh folder that holds
// the generated printer fonts, as a map folder does.
#pragma once

#include <unistd.h>

#include <functional>
#include <string>

#include "run_program.h"

namespace vexmoor {

// Runs `print` in such a folder and returns what it returns (the spool
// file it read); empty when the folder cannot be entered or left.
inline std::string PrintInFontFolder(const std::function<std::string()>& print) {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return "";
    std::string dir = MakeTempDir();
    if (chdir(dir.c_str()) != 0) return "";
    for (const char* f : {"hv060ipn.hup", "co060rpn.hup", "vx.fnt", "co100rpn.hup", "tr140ipn.hup", "vxeps.fnt"})
        WriteFile(f, ReadFile(std::string(PRINTER_FONT_DIR) + "/" + f));
    std::string spool = print();
    if (chdir(cwd) != 0) spool.clear();
    RemoveTree(dir);
    return spool;
}

}  // namespace vexmoor
