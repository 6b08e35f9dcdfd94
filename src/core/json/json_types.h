// The kinds of JSON value, shared by the document and its node store.
#pragma once

#include <cstdint>

namespace json {

enum JsonType : int32_t {
    JSON_RAW = -1,  // an unclassified literal, kept as it stood
    JSON_NULL = 0,
    JSON_FLOAT = 1,
    JSON_INTEGER = 2,
    JSON_BOOL = 3,
    JSON_STRING = 4,
    JSON_ARRAY = 5,
    JSON_OBJECT = 6,
};

}  // namespace json
