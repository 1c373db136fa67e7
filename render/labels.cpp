#include "labels.h"

#include <algorithm>
#include <string>

#include "text.h"

namespace vexmoor {

namespace {

constexpr int LABEL_PX = 11;  // label text size
constexpr int LABEL_GAP = 8;  // least room between two labels

// Squares between two labels: every square from 32 pixels, else every 10,
// or 20, 50, 100 ... squares when 10 squares are too narrow for a label.
int LabelStep(Scale sc, int room) {
    if (sc.block == 1 && sc.pixels >= ITEM_PIXELS) return 1;
    for (int step = 10;; step *= 10)
        for (int k : {1, 2, 5})
            if (int64_t(step) * k >= int64_t(room) * sc.block / sc.pixels) return step * k;
}

std::u32string Label(int v) { return Ascii(std::to_string(v)); }

bool Labelled(int shown, int step) { return shown % step == 0; }

// Centre, in map pixels, of square `i` of the area.
int Centre(int i, Scale sc) { return sc.block == 1 ? i * sc.pixels + sc.pixels / 2 : i / sc.block; }

// The widest label among those of squares a to b (and their neighbours,
// which a scale may round to).
int WidestLabel(int a, int b) {
    int w = 0;
    for (int v : {a, b, a - 1, b + 1}) w = std::max(w, TextWidth(Label(v), Face::sans, LABEL_PX));
    return w;
}

}  // namespace

LabelMargins MakeLabelMargins(int XX, int YY, const PictureLayout& layout) {
    const CoordSystems& xy = *layout.xy;
    LabelMargins m;
    const int colw = WidestLabel(ShownX(xy, layout.x0), ShownX(xy, layout.x0 + XX - 1));
    const int roww = WidestLabel(ShownY(xy, layout.y0), ShownY(xy, layout.y0 + YY - 1));
    m.left = roww + LABEL_GAP + 4;
    m.col_step = LabelStep(layout.scale, colw + LABEL_GAP);
    m.row_step = LabelStep(layout.scale, LABEL_PX + 3);
    return m;
}

Image ColumnLabels(int XX, int width, const LabelMargins& margins, const PictureLayout& layout) {
    Image top = MakeImage(width, margins.top);
    FillBox(top, WholeImage(top), 0, 0, width, margins.top, PAPER_RGB);
    for (int i = 0; i < XX; i++) {
        const int shown = ShownX(*layout.xy, layout.x0 + i);
        if (!Labelled(shown, margins.col_step)) continue;
        const std::u32string t = Label(shown);
        const int w = TextWidth(t, Face::sans, LABEL_PX);
        DrawText(top, WholeImage(top), margins.left + Centre(i, layout.scale) - w / 2, margins.top - 5, t, Face::sans,
                 LABEL_PX, LABEL_RGB);
    }
    return top;
}

void DrawRowLabels(Image& band, int by, int YY, const LabelMargins& margins, const PictureLayout& layout) {
    const Scale sc = layout.scale;
    const int unit = sc.block == 1 ? sc.pixels : 1;  // pixels of a row of squares, or of a block's
    const int first = std::max(0, (by - LABEL_PX) * sc.block / unit - 1);
    const int last = std::min(YY, (by + band.height + LABEL_PX) * sc.block / unit + 1);
    for (int j = first; j < last; j++) {
        const int shown = ShownY(*layout.xy, layout.y0 + j);
        if (!Labelled(shown, margins.row_step)) continue;
        const std::u32string t = Label(shown);
        const int w = TextWidth(t, Face::sans, LABEL_PX);
        DrawText(band, WholeImage(band), margins.left - 4 - w, Centre(j, sc) - by + LABEL_PX * 2 / 5, t, Face::sans,
                 LABEL_PX, LABEL_RGB);
    }
}

}  // namespace vexmoor
