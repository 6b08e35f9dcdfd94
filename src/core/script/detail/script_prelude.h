// The scripts every engine of the two script-engine JSON classes starts with.
//
// The system's JScript runs in its legacy mode, which has no JSON object, so
// the prelude brings one: a strict JSON.parse that never hands the text to
// eval, and a JSON.stringify with exactly the escapes our files expect.
#pragma once

#include <string>

namespace json {

// get__count, the JSON object, and toJSONString/parseJSON on every object.
const std::u16string& script_json_prelude();
// get__count (array length), get__name_All, get__extend, then the same JSON
// object and closing block.
const std::u16string& script_json_store_prelude();

}  // namespace json
