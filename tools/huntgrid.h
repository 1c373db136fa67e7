// huntgrid: finds every square of a database that holds one creature, plant
// or structure, and lists them on the screen and in search.lst.
#pragma once

#include <cstdint>
#include <string>

#include "hunt.h"
#include "toolsetup.h"

namespace vexmoor {

// Scans the database and reports; returns the exit status.
int SearchMap(const std::string& dbname, HuntTarget target, const std::string& text, const ToolSetup& setup);

int RunHuntgrid(int argc, char** argv);

}  // namespace vexmoor
