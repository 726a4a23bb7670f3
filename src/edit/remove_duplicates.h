#pragma once

#include <cstdio>
#include <functional>

#include "edit/editor_state.h"

// Merges every point closer than 0.05 to an earlier one into it, then removes every triangle
// equal to an earlier one, on both models, with the state entries following their elements.
// Gives exactly the result of the one-pair-at-a-time scan (including the neighbour it skips
// after each merge) in near-linear time. Records go to `log` when it is open. No undo snapshot:
// the command pushes one first.
// `progress` hears how far the work has come (0 to 1) and may stop it by answering false; then
// the result is false and `state` is half done, so cancellable work runs on a copy.
using DuplicatesProgress = std::function<bool(double fraction)>;
bool RemoveDuplicates(EditorState& state, std::FILE* log, const DuplicatesProgress& progress = {});
