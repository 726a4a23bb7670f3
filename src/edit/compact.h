#pragma once

// Removal of flagged elements in one pass, keeping the order of the rest: what Delete and
// Remove Duplicates share.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "edit/editor_state.h"

// Keeps the entries not flagged, in order; the entries freed at the end become Normal, so the
// size stays. Flags cover the first entries only: entries past them are kept.
inline void CompactStates(std::vector<int32_t>& states, const std::vector<char>& removed) {
    size_t out = 0;
    for (size_t i = 0; i < states.size(); ++i) {
        if (i < removed.size() && removed[i]) continue;
        states[out++] = states[i];
    }
    std::fill(states.begin() + static_cast<std::ptrdiff_t>(out), states.end(), Normal);
}

// Keeps the elements not flagged, in order; an emptied list gives its storage back.
template <class T>
void CompactElements(std::vector<T>& items, const std::vector<char>& removed) {
    size_t out = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i < removed.size() && removed[i]) continue;
        if (out != i) items[out] = items[i];
        ++out;
    }
    items.resize(out);
    if (items.empty()) std::vector<T>().swap(items);  // an empty model holds no storage
}
