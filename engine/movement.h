// What the engine's parts share about the movement tables YMOVE and YMOVE1
// beyond the Engine itself.
#pragma once

namespace lumbrith {

// The last lateral speed class of a movement table (numbered 1..N_CLASSES)
// with a non-zero weight; 0 when none has any. Classes beyond it add nothing.
int last_weighted_class(const double* ymove);

}  // namespace lumbrith
