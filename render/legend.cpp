/*
 * Lays out legend entries in a grid of equal cells on a paper-coloured strip. DrawLegend takes the
 * columns from the width and the height from the rows. It then passes each cell's corner to
 * DrawEntry, which paints the sample and the text beside it.
 */
#include "legend.h"

#include <algorithm>

#include "render.h"
#include "text.h"

namespace vexmoor {

namespace {

constexpr int LEGEND_SAMPLE = 24, LEGEND_ROW = 30, LEGEND_ENTRY = 200, LEGEND_PAD = 8;
constexpr int LEGEND_TEXT_PX = 12;

void DrawEntry(Image& legend, int x, int y, const LegendEntry& e, Colors colors) {
    const Clip all = WholeImage(legend);
    switch (e.kind) {
    case LegendEntry::Kind::terrain: DrawSample(legend, all, x, y, LEGEND_SAMPLE, e.code, 0, colors); break;
    case LegendEntry::Kind::structure: DrawSample(legend, all, x, y, LEGEND_SAMPLE, -1, e.code, colors); break;
    case LegendEntry::Kind::rings:
        FillBox(legend, all, x, y, x + LEGEND_SAMPLE, y + LEGEND_SAMPLE, MARK_RGB);
        // Painting the inside over leaves a frame 4 pixels thick.
        FillBox(legend, all, x + 4, y + 4, x + LEGEND_SAMPLE - 4, y + LEGEND_SAMPLE - 4, PAPER_RGB);
        break;
    }
    // The clip cuts a long name 4 pixels short of the next cell.
    DrawText(legend, Clip{x, y, x + LEGEND_ENTRY - 4, y + LEGEND_ROW}, x + LEGEND_SAMPLE + 6, y + LEGEND_SAMPLE / 2 + 4,
             e.text, Face::sans, LEGEND_TEXT_PX, LABEL_RGB);
}

}  // namespace

Image DrawLegend(const std::vector<LegendEntry>& entries, int width, Colors colors) {
    // At least 1, since it is a divisor below.
    const int per_row = std::max(1, (width - LEGEND_PAD) / LEGEND_ENTRY);
    // Rounded up: 9 entries at 4 a row give (9 + 3) / 4 = 3 rows.
    const int rows = (int(entries.size()) + per_row - 1) / per_row;
    Image legend = MakeImage(width, 2 * LEGEND_PAD + rows * LEGEND_ROW);
    FillBox(legend, WholeImage(legend), 0, 0, legend.width, legend.height, PAPER_RGB);
    for (size_t k = 0; k < entries.size(); k++)
        DrawEntry(legend, LEGEND_PAD + int(k) % per_row * LEGEND_ENTRY, LEGEND_PAD + int(k) / per_row * LEGEND_ROW,
                  entries[k], colors);
    return legend;
}

}  // namespace vexmoor
