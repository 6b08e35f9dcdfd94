// Key sorting and merging for JsonDocument.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/json/detail/json_node.h"

namespace json {

// A locale-style, case-sensitive collation of keys: symbols before digits
// before letters, letters compared without regard to case first ("a" < "b"
// < "C"), then lower case before upper case; hyphens and apostrophes only
// count when everything else is equal. Answers <0, 0 or >0.
int compare_keys(std::u16string_view a, std::u16string_view b);

// Sorts entries[low..high] in place with a median-of-three quicksort
// (not stable). Recurses only into the smaller side.
void quicksort_entries(JsonNode** entries, int64_t low, int64_t high, bool descending);

// Merges `source` into `target` and takes `source` over: objects member by
// member (recursively, new keys only with `add_new`); any other value takes
// the target's place when the target is an object member. Answers false
// when nothing was merged or a step failed (earlier steps stay).
bool merge_values(JsonNode* target, JsonNode* source, bool add_new);

}  // namespace json
