// The overall deadline of a request in milliseconds, and the reading of a
// declared body length.
#include "core/util/detail/http_internal.h"

namespace util::http_detail {

namespace {
constexpr uint32_t kInterfaceDefaultsMs = 120000;
}

uint32_t deadline_ms(int timeout_seconds, int default_seconds) {
    if (timeout_seconds > 0) return static_cast<uint32_t>(seconds_to_ms(timeout_seconds));
    if (timeout_seconds == -1) return kInterfaceDefaultsMs;
    return static_cast<uint32_t>(default_seconds) * 1000u;
}

int64_t parse_content_length(std::string_view value) {
    size_t b = value.find_first_not_of(" \t");
    size_t e = value.find_last_not_of(" \t");
    if (b == std::string_view::npos) return -1;
    value = value.substr(b, e - b + 1);
    if (value.size() > 18) return -1;  // beyond any size a body could have
    int64_t n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace util::http_detail
