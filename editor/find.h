// Alt-F and Alt-N: finding a creature, plant or structure on the whole map,
// named as huntgrid takes it.
#pragma once

#include <string>
#include <string_view>

#include "state.h"

namespace vexmoor {

// A framed box of one text field after `label`, in the middle of the
// screen, looking as `looks` does: the find box ("Find:") and the block
// keys' questions.
void MakeTextBox(menu& m, const menu& looks, std::string_view label);

// Keys for a box of one field, where Enter is the way to take it: it
// arrives at the walk as F1. Esc and Tab stay the ways out.
class EnterFinishes : public KeyInput {
public:
    explicit EnterFinishes(KeyInput& keys) : keys_(keys) {}
    int GetKey() override;

private:
    KeyInput& keys_;
    int scan_ = -1;
};

// Alt-F: asks for the target in the find box; Enter or F1 goes to the next
// match, Esc or Tab closes the box with nothing searched and the last
// target kept. An empty target is asked for on the status line.
void Find(EditorState& st);
// Alt-N: the next match of the last target (the find box when none yet).
void FindNext(EditorState& st);

// Where the next match after map square (x, y) lies, in huntgrid's order
// (column by column), wrapping at the end of the map.
struct Match {
    int64_t index = -1;  // x * YY + y of the match, -1 for none
    int64_t ordinal = 0, total = 0;
};
// The matches of the file are counted, but those of the window are taken
// from it as held, edits included. False with the reason when the target is
// not recognised or the map cannot be read.
bool SearchFrom(const EditorState& st, const std::string& text, int x, int y, Match* found, std::string* error);

}  // namespace vexmoor
