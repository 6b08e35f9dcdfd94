// Reading a large asset index: ScriptJson (a JSON value inside the system's
// JScript engine) against JsonDocument (our native engine), in the same run.
// The work is what the asset list does: parse a ~400 KB index once, then
// read the hash of 4,000 objects by their names.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/json/json_document.h"
#include "core/script/script_json.h"

namespace {

// Reads the performance counter and divides by its frequency, so the result is seconds from an
// arbitrary start; only differences between two calls mean anything.
double now_s() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

// Names shaped like a real index: mostly sounds under a few dozen folders,
// some languages, textures and icons; 40-digit hashes.
void make_index(size_t target_bytes, std::string& text, std::vector<std::string>& names,
                std::vector<std::string>& hashes) {
    // Twenty folders and eight languages, matching the `% 20` and `% 8` picks below; changing
    // either list needs the matching modulus changed too.
    const char* folders[] = {"ambient/cave", "ambient/weather", "block/anvil", "block/chest", "dig", "step",
                             "mob/zombie", "mob/skeleton", "mob/creeper", "mob/enderdragon", "random", "music/game",
                             "music/menu", "records", "liquid", "fire", "item/armor", "entity/villager", "ui/toast",
                             "block/note_block"};
    const char* languages[] = {"zh_cn", "en_gb", "de_de", "fr_fr", "ja_jp", "ko_kr", "ru_ru", "es_es"};
    // A fixed-seed linear congruential generator, so every run builds the same index; each call
    // returns state bits 8 to 31, a 24-bit value.
    unsigned seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFFFF;
    };
    text = "{\"objects\": {";
    // Entries are added until the text reaches target_bytes, so the text overshoots by at most one
    // entry. Each name carries its index i, which keeps names unique.
    for (int i = 0; text.size() < target_bytes; ++i) {
        std::string name;
        // Of 20 kinds, 0 to 15 give sounds (80%), 16 and 17 give languages (10%) and 18 and 19
        // give textures (10%).
        unsigned kind = next() % 20;
        if (kind < 16) {
            name = std::string("minecraft/sounds/") + folders[next() % 20] + "/" + "sound" + std::to_string(i) + ".ogg";
        } else if (kind < 18) {
            name = std::string("minecraft/lang/") + languages[next() % 8] + std::to_string(i) + ".json";
        } else {
            name = "minecraft/textures/block/t" + std::to_string(i) + ".png";
        }
        std::string hash;
        static const char hex[] = "0123456789abcdef";
        for (int k = 0; k < 40; ++k) hash.push_back(hex[next() % 16]);
        if (i > 0) text += ", ";
        text += "\"" + name + "\": {\"hash\": \"" + hash + "\", \"size\": " + std::to_string(next() % 200000) + "}";
        names.push_back(name);
        hashes.push_back(hash);
    }
    text += "}}";
}

// A JsonDocument path step: '.', '[', ']' and '\' in a key are escaped.
std::string document_step(const std::string& name) {
    // Every name here ends in an extension, so "sound3.ogg" becomes "sound3\.ogg"; without the
    // escape, the path would split the key at its dot.
    std::string out;
    for (char c : name) {
        if (c == '.' || c == '[' || c == ']' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// Seconds spent parsing and reading, plus how many reads returned text other than the expected
// hash.
struct Times {
    double parse = 0, reads = 0;
    int wrong = 0;
};

Times run_script_json(const std::string& text, const std::vector<std::string>& names,
                      const std::vector<std::string>& hashes, size_t reads) {
    Times t;
    // The ScriptJson object is constructed inside the parse timing.
    double a = now_s();
    json::ScriptJson j;
    if (!j.parse(text)) std::fprintf(stderr, "ScriptJson: parse failed\n");
    double b = now_s();
    // A failed parse is reported, but the reads still run and are timed.
    for (size_t i = 0; i < reads; ++i)
        if (j.get_text("objects" + json::member_step(names[i]) + ".hash") != hashes[i]) ++t.wrong;
    double c = now_s();
    t.parse = b - a;
    t.reads = c - b;
    return t;
}

Times run_document(const std::string& text, const std::vector<std::string>& names,
                   const std::vector<std::string>& hashes, size_t reads) {
    Times t;
    double a = now_s();
    json::JsonDocument d;
    if (!d.reset(text)) std::fprintf(stderr, "JsonDocument: parse failed\n");
    double b = now_s();
    for (size_t i = 0; i < reads; ++i)
        if (d.get_string("objects." + document_step(names[i]) + ".hash") != hashes[i]) ++t.wrong;
    double c = now_s();
    t.parse = b - a;
    t.reads = c - b;
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    size_t bytes = 400 * 1024;
    size_t reads = 4000;
    int rounds = 3;
    // The first argument is in KiB, so 400 gives the 409,600-byte default.
    if (argc > 1) bytes = static_cast<size_t>(std::atol(argv[1])) * 1024;
    if (argc > 2) reads = static_cast<size_t>(std::atol(argv[2]));
    if (argc > 3) rounds = std::max(1, std::atoi(argv[3]));

    std::string text;
    std::vector<std::string> names, hashes;
    make_index(bytes, text, names, hashes);
    // Read in an order unlike the file's (7919 is prime: every name once
    // before any repeats).
    std::vector<std::string> read_names, read_hashes;
    for (size_t i = 0; i < reads; ++i) {
        // Example: with 4000 names, i = 1 gives k = 7919 % 4000 = 3919. When reads exceeds the
        // name count, names come round again.
        size_t k = (i * 7919) % names.size();
        read_names.push_back(names[k]);
        read_hashes.push_back(hashes[k]);
    }
    std::printf("asset index: %zu bytes, %zu objects; %zu reads by name; best of %d rounds\n", text.size(),
                names.size(), reads, rounds);

    // The 1e9 start lets the first round always win. The best round is picked by total time, so
    // its parse and read times come from the same round and are not separate minima.
    Times best_s{1e9, 1e9, 0}, best_d{1e9, 1e9, 0};
    for (int r = 0; r < rounds; ++r) {
        // ScriptJson always runs first in each round, with JsonDocument right after on the same
        // text.
        Times s = run_script_json(text, read_names, read_hashes, reads);
        Times d = run_document(text, read_names, read_hashes, reads);
        if (s.parse + s.reads < best_s.parse + best_s.reads) best_s = s;
        if (d.parse + d.reads < best_d.parse + best_d.reads) best_d = d;
        if (s.wrong || d.wrong) std::printf("  round %d: wrong reads: ScriptJson %d, JsonDocument %d\n", r, s.wrong, d.wrong);
    }
    std::printf("%-13s parse %9.2f ms   reads %9.2f ms   total %9.2f ms\n", "ScriptJson", best_s.parse * 1e3,
                best_s.reads * 1e3, (best_s.parse + best_s.reads) * 1e3);
    std::printf("%-13s parse %9.2f ms   reads %9.2f ms   total %9.2f ms\n", "JsonDocument", best_d.parse * 1e3,
                best_d.reads * 1e3, (best_d.parse + best_d.reads) * 1e3);
    // A ratio above 1 means ScriptJson took longer.
    std::printf("ratio ScriptJson / JsonDocument: parse %.1fx, reads %.1fx, total %.1fx\n",
                best_s.parse / best_d.parse, best_s.reads / best_d.reads,
                (best_s.parse + best_s.reads) / (best_d.parse + best_d.reads));
    // The exit code reflects only the best rounds' wrong reads; wrong reads in other rounds are
    // only printed.
    return best_s.wrong || best_d.wrong ? 1 : 0;
}
