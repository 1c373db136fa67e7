// drawgrid's tests: the demo's data files, small maps, PNGs read back, and a
// running server.
#pragma once

#include <png.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "mapbytes.h"
#include "palette.h"
#include "run_program.h"

namespace vexmoor {

// The data files that come with the editor (terrain.dat, plants.dat,
// structs.dat, setup.txt), plus the given map as vxmap.dat.
inline std::map<std::string, std::string> DataFiles(const std::string& map = "") {
    std::map<std::string, std::string> files;
    for (const char* f : {"terrain.dat", "plants.dat", "structs.dat", "setup.txt"})
        files[f] = ReadFile(SourcePath(std::string("data/") + f));
    if (!map.empty()) files["vxmap.dat"] = map;
    return files;
}

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    Rgb At(int x, int y) const {
        const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return Rgb{p[0], p[1], p[2]};
    }
    int Alpha(int x, int y) const { return rgba[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3]; }
};

// Any PNG as 8-bit RGBA; throws when the bytes are no PNG.
inline Picture DecodePng(const std::string& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) throw std::runtime_error("not a PNG");
    image.format = PNG_FORMAT_RGBA;
    Picture p;
    p.width = int(image.width);
    p.height = int(image.height);
    p.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr)) throw std::runtime_error("bad PNG");
    return p;
}

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "rgb(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

inline square Sq(int ter, int bui = 0, int i0 = 0, int i1 = 0, int i2 = 0) {
    square s;
    s.ter = uint8_t(ter);
    s.bui = uint8_t(bui);
    s.item[0] = int16_t(i0);
    s.item[1] = int16_t(i1);
    s.item[2] = int16_t(i2);
    return s;
}

}  // namespace vexmoor
