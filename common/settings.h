// Readers of the editor's setting and name files: setup.txt, plants.dat and
// terrain.dat in the current directory. The Read functions work on an open
// stream; the Load functions open the real file, read it and close it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "tables.h"

namespace vexmoor {

// setup.txt: settings, database name and coordinate systems, read line by
// line over whatever `s`, `dbname` and `xy` already hold; afterwards slot 0 is
// the active system. Complaints go to the console and reading goes on.
void ReadSetup(FILE* f, Settings& s, std::string& dbname, CoordSystems& xy);
// A missing setup.txt leaves everything as it was, silently.
void LoadSetup(Settings& s, std::string& dbname, CoordSystems& xy);

// plants.dat into t.stuff and t.STUFF_NO. False with the error message in
// *error, in the editor's words and layout (line breaks included: some
// begin with a blank line); the editor prints it and ends with status 1.
bool ReadPlants(FILE* f, NameTables& t, std::string* error);
bool LoadPlants(NameTables& t, std::string* error);

// terrain.dat into the terrain and structure tables, with the same failure
// contract as the plants.
bool ReadTerrain(FILE* f, NameTables& t, std::string* error);
bool LoadTerrain(NameTables& t, std::string* error);

// The square menu's text forms of an item code (a creature number, a plant
// name, "*n", "!n"), and the code of such a text.
std::string ItemToText(int code, const NameTables& names);
int16_t TextToItem(std::string_view text, const NameTables& names);

}  // namespace vexmoor
