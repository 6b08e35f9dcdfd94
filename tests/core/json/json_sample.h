// A large JSON text shaped like a game version description (arguments,
// downloads, a long library list with rules and natives), written exactly
// as the engine's compact writer writes it, so a parse and a write give it
// back byte for byte. Shared by the engine's tests and its benchmark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace json_sample {

inline std::u16string ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

inline std::u16string sha1_like(uint32_t seed) {
    static const char hex[] = "0123456789abcdef";
    std::u16string out;
    uint32_t x = seed * 2654435761u + 12345;
    for (int i = 0; i < 40; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out.push_back(static_cast<char16_t>(hex[x & 15]));
    }
    return out;
}

inline std::u16string library(uint32_t i) {
    std::u16string group = u"com.example.group" + ascii(std::to_string(i % 97));
    std::u16string name = u"artifact-" + ascii(std::to_string(i));
    std::u16string version = ascii(std::to_string(1 + i % 7) + "." + std::to_string(i % 13) + "." + std::to_string(i % 5));
    std::u16string path = group + u"\\/" + name + u"\\/" + version + u"\\/" + name + u"-" + version + u".jar";
    std::u16string out = u"{\"downloads\":{\"artifact\":{\"path\":\"" + path + u"\",\"sha1\":\"" + sha1_like(i) +
                         u"\",\"size\":" + ascii(std::to_string(1000 + i * 37 % 900000)) +
                         u",\"url\":\"https:\\/\\/libraries.minecraft.net\\/" + path + u"\"}";
    if (i % 5 == 0) {
        out += u",\"classifiers\":{\"natives-windows\":{\"path\":\"" + path + u"-natives\",\"sha1\":\"" +
               sha1_like(i + 7) + u"\",\"size\":" + ascii(std::to_string(20000 + i)) + u"}}";
    }
    out += u"},\"name\":\"" + group + u":" + name + u":" + version + u"\"";
    if (i % 3 == 0) {
        out += u",\"rules\":[{\"action\":\"allow\"},{\"action\":\"disallow\",\"os\":{\"name\":\"osx\",\"version\":\"^10\\\\.5\\\\.\\\\d$\"}}]";
    }
    if (i % 11 == 0) out += u",\"extract\":{\"exclude\":[\"META-INF\\/\"]},\"weight\":0.75,\"enabled\":true,\"note\":null";
    if (i % 17 == 0) out += u",\"comment\":\"\u4e2d\u6587\u8bf4\u660e \\\"quoted\\\" tab\\t end\"";
    return out + u"}";
}

// About `bytes` characters of compact JSON.
inline std::u16string version_description(size_t bytes) {
    std::u16string out =
        u"{\"arguments\":{\"game\":[\"--username\",\"${auth_player_name}\",\"--version\",\"${version_name}\","
        u"{\"rules\":[{\"action\":\"allow\",\"features\":{\"is_demo_user\":true}}],\"value\":\"--demo\"}],"
        u"\"jvm\":[\"-Djava.library.path=${natives_directory}\",\"-cp\",\"${classpath}\"]},"
        u"\"assetIndex\":{\"id\":\"5\",\"sha1\":\"" +
        sha1_like(1) +
        u"\",\"size\":412045,\"totalSize\":622366523,\"url\":\"https:\\/\\/piston-meta.mojang.com\\/v1\\/5.json\"},"
        u"\"assets\":\"5\",\"complianceLevel\":1,"
        u"\"downloads\":{\"client\":{\"sha1\":\"" +
        sha1_like(2) +
        u"\",\"size\":23028853,\"url\":\"https:\\/\\/piston-data.mojang.com\\/v1\\/client.jar\"}},"
        u"\"id\":\"1.20.1\",\"javaVersion\":{\"component\":\"java-runtime-gamma\",\"majorVersion\":17},\"libraries\":[";
    for (uint32_t i = 0; out.size() < bytes; ++i) {
        if (i) out += u",";
        out += library(i);
    }
    out += u"],\"mainClass\":\"net.minecraft.client.main.Main\",\"minimumLauncherVersion\":21,"
           u"\"releaseTime\":\"2023-06-12T13:25:51+00:00\",\"time\":\"2023-06-12T13:25:51+00:00\",\"type\":\"release\"}";
    return out;
}

// An asset index: one object ("objects") with `count` members, each a
// path-like key naming an object of a hash and a size, written as the
// engine's compact writer writes it (a real index has 3,000 to 5,000).
inline std::u16string asset_index(uint32_t count) {
    static const char* const kinds[] = {"minecraft/sounds/ambient/cave/cave", "minecraft/sounds/mob/zombie/step",
                                        "minecraft/lang/lang_", "icons/icon_", "minecraft/textures/block/stone_",
                                        "realms/textures/gui/realms/slot_"};
    static const char* const ends[] = {".ogg", ".ogg", ".json", ".png", ".png", ".png"};
    std::u16string out = u"{\"objects\":{";
    for (uint32_t i = 0; i < count; ++i) {
        if (i) out += u",";
        const uint32_t k = (i * 7) % 6;
        out += u"\"" + ascii(std::string(kinds[k]) + std::to_string(i) + ends[k]) + u"\":{\"hash\":\"" + sha1_like(i) +
               u"\",\"size\":" + ascii(std::to_string(100 + (i * 7919) % 400000)) + u"}";
    }
    return out + u"}}";
}

// About `bytes` characters of numbers only: an array of blocks, each an
// array of rows of sixteen integers and floats (plain and negative
// integers of one to ten digits, decimals, exponents), the shape of a
// table of figures, where the cost per number shows.
inline std::u16string numeric_arrays(size_t bytes) {
    std::u16string out = u"[";
    uint32_t x = 2463534242u;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (uint32_t block = 0; out.size() < bytes; ++block) {
        out += block ? u",[" : u"[";
        for (int row = 0; row < 32; ++row) {
            out += row ? u",[" : u"[";
            for (int col = 0; col < 16; ++col) {
                if (col) out += u",";
                const uint32_t r = next();
                std::string n;
                switch (r % 8) {
                    case 0: n = std::to_string(r % 10); break;
                    case 1: n = std::to_string(r % 1000); break;
                    case 2: n = "-" + std::to_string(r % 100000); break;
                    case 3: n = std::to_string(r); break;
                    case 4: n = std::to_string(r % 1000) + "." + std::to_string(r % 97); break;
                    case 5: n = "-0." + std::to_string(100 + r % 900); break;
                    case 6: n = std::to_string(r % 10) + "." + std::to_string(r % 100000) + "e-" + std::to_string(r % 12); break;
                    default: n = std::to_string(r % 100000) + "." + std::to_string(r % 1000000); break;
                }
                out += ascii(n);
            }
            out += u"]";
        }
        out += u"]";
    }
    return out + u"]";
}

}  // namespace json_sample
