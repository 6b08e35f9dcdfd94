// The skin download and the helpers around it.
#include <cstring>

#include "core/json/reply_json.h"
#include "core/util/files.h"
#include "core/util/http.h"
#include "core/util/text.h"
#include "core/util/threads.h"
#include "imaging/picture_check.h"
#include "imaging/skin_image_tools.h"
#include "imaging/skin_settings.h"

namespace imaging {

SkinServiceSettings skin_service_settings;

namespace {

// A profile larger than this is no profile; it never reaches the script
// engine, which fails on very large texts.
constexpr std::size_t kMaxProfileBytes = 64 * 1024;

// The public site's id of a player: a short text.
constexpr std::size_t kMaxSkinIdBytes = 63;
// The lookup page is a line of script naming the skin's address.
constexpr std::size_t kMaxLookupPageBytes = 64 * 1024;

// Every reply is read only up to the cap of its kind: a larger one is none.
Bytes fetch(const std::string& url, std::size_t max_bytes, bool no_redirect = false) {
    util::WinInetOptions options;
    options.no_redirect = no_redirect;
    options.max_body_bytes = max_bytes;
    return util::web_request_wininet(url, options);
}

// One path segment or query value from outside: UTF-8, every byte but the
// unreserved ones percent-encoded, so a name can never add a path step, a
// query or a fragment to the address.
std::string escape(const std::string& text) { return util::percent_encode(text, "-_.~"); }

// The final reply is handed on only when it is a skin.
Bytes skin_or_nothing(Bytes reply) { return is_skin_png(reply) ? reply : Bytes{}; }

// The session services' profile: properties[0].value is Base64 of a JSON
// object whose textures.SKIN.url names the skin. Both are read as every
// reply is (json::ReplyJson): a value that is no text the launcher holds
// as sent names no skin.
Bytes skin_from_profile(const Bytes& profile) {
    if (profile.empty() || profile.size() > kMaxProfileBytes) return {};
    json::ReplyJson reply;
    if (!reply.parse_utf8(profile)) return {};
    const json::ReplyField value = reply.text_at("properties[0].value");
    if (value.state != json::ReplyText::ok) return {};
    Bytes textures_text = base64_decode(value.text);
    if (textures_text.size() > kMaxProfileBytes) return {};
    json::ReplyJson textures;
    if (!textures.parse_utf8(textures_text)) return {};
    const json::ReplyField url = textures.text_at("textures.SKIN.url");
    if (url.state != json::ReplyText::ok) return {};
    return skin_or_nothing(fetch(url.text, kMaxSkinBytes));
}

std::uint32_t big_endian32(const Bytes& b, std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

}  // namespace

Bytes SkinImageTools::download_skin(SkinSource source, const std::string& player_name, const std::string& uuid,
                                    const std::string& server_id, const std::string& site_root) const {
    const SkinServiceSettings& roots = skin_service_settings;
    switch (source) {
    case SKIN_SOURCE_OFFICIAL:
        return skin_from_profile(
            fetch(roots.official_session_root + "/session/minecraft/profile/" + escape(uuid), kMaxProfileBytes));
    case SKIN_SOURCE_PASSPORT:
        return skin_from_profile(fetch(roots.passport_root + "/" + escape(server_id) +
                                       "/sessionserver/session/minecraft/profile/" + escape(uuid),
                                       kMaxProfileBytes));
    case SKIN_SOURCE_SKIN_SITE: {
        // The site's profile names its default skin by skins.default, read
        // as every reply is: a hash that is no text names no skin.
        Bytes reply = fetch(site_root + "/" + escape(player_name) + ".json", kMaxProfileBytes);
        if (reply.empty() || reply.size() > kMaxProfileBytes) return {};
        json::ReplyJson profile;
        const json::ReplyField hash =
            profile.parse_utf8(reply) ? profile.text_at("skins.default") : json::ReplyField{};
        // A profile without one: the site's textures root, as before.
        if (hash.state != json::ReplyText::ok && hash.state != json::ReplyText::missing) return {};
        return skin_or_nothing(fetch(site_root + "/textures/" + escape(hash.text), kMaxSkinBytes));
    }
    case SKIN_SOURCE_PUBLIC_SITE: {
        Bytes reply = fetch(roots.public_site_root + "/MinecraftSkins/" + escape(player_name) + ".png", kMaxSkinIdBytes);
        std::string id = util::utf8_bytes_to_gbk(reply.size() < 64 ? reply : Bytes{});
        if (id.empty() || id.size() >= 15) return {};
        return skin_or_nothing(fetch(roots.public_site_root + "/skins/" + escape(id) + ".png", kMaxSkinBytes));
    }
    default:
        return {};
    }
}

std::string SkinImageTools::lookup_skin_url_by_id(const std::string& id, int method) const {
    std::string method_text = method == 1 ? "zb" : "skinme";
    Bytes reply = fetch(skin_service_settings.skin_lookup_page + "?nid=" + escape(id) + "&method=" + method_text,
                        kMaxLookupPageBytes, true);
    return util::text_between(reply, "window.parent.skinurl=\"", "\";");
}

Bytes base64_decode(const std::string& input, bool trim_trailing_zeros) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve(input.size());
    for (char c : input)
        if (c != ' ') text += c;
    text = util::replace_text(text, "\r\n", "", -1, 1, true);
    const std::size_t groups = text.size() / 4 + (text.size() % 4 ? 1 : 0);
    Bytes out;
    out.reserve(groups * 3);
    int values[4] = {0, 0, 0, 0};
    int read_in_last = 4;
    for (std::size_t g = 0; g < groups; ++g) {
        int k = 0;
        for (; k < 4; ++k) {
            std::size_t at = g * 4 + k;
            const char* found = at < text.size() && text[at] ? std::strchr(alphabet, text[at]) : nullptr;
            if (!found) break;
            values[k] = static_cast<int>(found - alphabet);
        }
        out += static_cast<char>(((values[0] << 2) | (values[1] >> 4)) & 0xFF);
        out += static_cast<char>(((values[1] << 4) | (values[2] >> 2)) & 0xFF);
        out += static_cast<char>(((values[2] << 6) | values[3]) & 0xFF);
        read_in_last = k;
        util::pump_if_input_waiting();
    }
    if (groups > 0 && read_in_last < 4) {
        // Only the bytes the last group's characters complete remain.
        std::size_t keep = read_in_last == 3 ? 2 : read_in_last == 2 ? 1 : 0;
        out.resize(out.size() - 3 + keep);
    }
    if (trim_trailing_zeros)
        while (!out.empty() && out.back() == '\0') out.pop_back();
    return out;
}

bool is_skin_png(const Bytes& b) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (b.size() < 33 || b.size() > kMaxSkinBytes) return false;
    if (std::memcmp(b.data(), kSignature, 8) != 0 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return false;
    std::uint32_t w = big_endian32(b, 16), h = big_endian32(b, 20);
    if (w == 0 || w % 64 != 0 || w > 1024) return false;
    std::uint32_t k = w / 64;
    return (h == 32 * k || h == 64 * k) && picture_fits_bound(b, kSkinBound);
}

std::string head_image_file_name(const std::string& name) {
    bool plain = !name.empty() && name.size() <= 16;
    for (unsigned char c : name)
        plain = plain && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
    // "COM1" is a fine game name but opens a port as a file name.
    if (plain && !util::is_device_name(name)) return name + ".png";
    const std::uint64_t h = util::fnv1a_64(name);
    unsigned char big_endian[8];
    for (int i = 0; i < 8; ++i) big_endian[i] = static_cast<unsigned char>(h >> (56 - 8 * i));
    std::string out = "~";
    util::append_lower_hex(out, big_endian, sizeof big_endian);
    return out + ".png";
}

}  // namespace imaging
