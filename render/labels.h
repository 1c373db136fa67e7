// A picture's coordinate labels, in the active coordinate system: a strip of
// column labels above the map, and row labels in a margin on its left.
#pragma once

#include "image.h"
#include "picture.h"

namespace vexmoor {

// Where the labels go: the margins around the map, and the squares between
// two labels of a row and of a column.
struct LabelMargins {
    int left = 0, top = PICTURE_TOP;
    int col_step = 1, row_step = 1;
};

// The margins for an area of XX x YY squares drawn as `layout` says.
LabelMargins MakeLabelMargins(int XX, int YY, const PictureLayout& layout);

// The strip above the map, `width` pixels wide (the margin and the map), each
// column label centred over its square.
Image ColumnLabels(int XX, int width, const LabelMargins& margins, const PictureLayout& layout);

// The row labels whose text reaches into `band`, the map's pixel rows from
// `by` on with the margin on their left; each label at the height of its
// square's centre, against the margin's right edge.
void DrawRowLabels(Image& band, int by, int YY, const LabelMargins& margins, const PictureLayout& layout);

}  // namespace vexmoor
