// Parse and write throughput of JsonDocument on a 5 MB version
// description, and parse time on an asset index (one object of thousands
// of members, the shape where the cost per member shows), against
// RapidJSON's DOM on the same texts in the same run.
// Every round runs each of our measurements and its RapidJSON counterpart
// back to back (in alternating order), so a burst of load on the machine
// hits both sides of a ratio alike. Times are the best of the rounds; each
// ratio is the median of the per-round ratios, above 1 meaning faster than
// the reference.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/json/json_document.h"
#include "core/json/json_sample.h"
#include "platform/text.h"

#ifndef TAVRO_NO_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif

namespace {

double time_once(const std::function<void()>& body) {
    auto t0 = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

size_t sink = 0;  // keeps results alive

// One measured piece of work: its times over the rounds.
struct Work {
    const char* name;
    std::function<void()> body;
    std::vector<double> times;
    double best() const { return *std::min_element(times.begin(), times.end()); }
};

// Our work against the reference's, the ratio being reference time / ours.
struct Pair {
    const char* label;
    size_t ours, reference;
    const char* note;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 5;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
    const uint32_t members = argc > 3 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 4000;
    // The index is small: each timing parses it this many times.
    constexpr int kIndexRepeats = 20;
    const std::u16string index16 = json_sample::asset_index(members);
    const std::u16string text16 = json_sample::version_description(megabytes << 20);
    const std::string utf8 = platform::u16_to_utf8(text16);
    const std::string gbk = platform::u16_to_gbk(text16);
    const double mb = static_cast<double>(utf8.size()) / (1 << 20);
    std::printf("document: %.2f MB (UTF-8), %zu UTF-16 units, %d interleaved rounds\n", mb, text16.size(), rounds);
    std::printf("asset index: %u members in one object, %zu UTF-16 units, parsed %d times per timing\n\n", members,
                index16.size(), kIndexRepeats);

    json::JsonDocument doc;
    doc.parse_w(text16);
    std::vector<Work> work;
    work.push_back({"JsonDocument::parse_w (UTF-16)", [&] {
                        json::JsonDocument d;
                        if (!d.parse_w(text16)) std::abort();
                        sink += d.count_at("libraries");
                    },
                    {}});
    work.push_back({"JsonDocument::parse (code page 936)", [&] {
                        json::JsonDocument d;
                        if (!d.parse(gbk)) std::abort();
                        sink += d.count_at("libraries");
                    },
                    {}});
    work.push_back({"JsonDocument::serialize_w", [&] { sink += doc.serialize_w().size(); }, {}});
    work.push_back({"JsonDocument::serialize (code page 936)", [&] { sink += doc.serialize().size(); }, {}});
    work.push_back({"JsonDocument::serialize_w pretty", [&] { sink += doc.serialize_w(u"", true).size(); }, {}});

    std::vector<Pair> pairs;
#ifndef TAVRO_NO_RAPIDJSON
    using Doc16 = rapidjson::GenericDocument<rapidjson::UTF16<char16_t>>;
    rapidjson::Document rj;
    rj.Parse(utf8.c_str(), utf8.size());
    const size_t ours = work.size();
    work.push_back({"RapidJSON Document::Parse (UTF-16)", [&] {
                        Doc16 d;
                        d.Parse(text16.c_str());
                        if (d.HasParseError()) std::abort();
                        sink += d.MemberCount();
                    },
                    {}});
    work.push_back({"RapidJSON Document::Parse (UTF-8)", [&] {
                        rapidjson::Document d;
                        d.Parse(utf8.c_str(), utf8.size());
                        if (d.HasParseError()) std::abort();
                        sink += d["libraries"].Size();
                    },
                    {}});
    work.push_back({"RapidJSON Writer (UTF-8)", [&] {
                        rapidjson::StringBuffer buf;
                        rapidjson::Writer<rapidjson::StringBuffer> w(buf);
                        rj.Accept(w);
                        sink += buf.GetSize();
                    },
                    {}});
    pairs = {{"parse_w  vs UTF-16 DOM", 0, ours, "the like-for-like figure: same text, same encoding, a full DOM"},
             {"parse_w  vs UTF-8 DOM", 0, ours + 1, "different input encodings"},
             {"parse    vs UTF-8 DOM", 1, ours + 1, "includes the code page 936 conversion"},
             {"serialize_w vs Writer", 2, ours + 2, "UTF-16 text against UTF-8 text"},
             {"serialize   vs Writer", 3, ours + 2, "includes the code page 936 conversion"}};
#endif
    // Per round, every pair's two sides run back to back, in turns first.
    std::vector<std::vector<double>> ratios(pairs.size());
    for (int r = 0; r < rounds; ++r) {
        std::vector<double> now(work.size(), 0.0);
        for (size_t i = 0; i < work.size(); ++i) {
            size_t k = (r % 2 == 0) ? i : work.size() - 1 - i;
            now[k] = time_once(work[k].body);
            work[k].times.push_back(now[k]);
        }
        for (size_t p = 0; p < pairs.size(); ++p) ratios[p].push_back(now[pairs[p].reference] / now[pairs[p].ours]);
    }

    // The asset index: its pair alone, back to back in turns, three times
    // as many rounds (each side parses the index kIndexRepeats times per
    // timing), so the two sides of each ratio are measured moments apart.
    Work index_ours{"JsonDocument::parse_w asset index (x20)", [&] {
                        for (int i = 0; i < kIndexRepeats; ++i) {
                            json::JsonDocument d;
                            if (!d.parse_w(index16)) std::abort();
                            sink += d.count_at("objects");
                        }
                    },
                    {}};
    std::vector<double> index_ratios;
#ifndef TAVRO_NO_RAPIDJSON
    Work index_reference{"RapidJSON Parse asset index (UTF-16, x20)", [&] {
                             for (int i = 0; i < kIndexRepeats; ++i) {
                                 Doc16 d;
                                 d.Parse(index16.c_str());
                                 if (d.HasParseError()) std::abort();
                                 sink += d[u"objects"].MemberCount();
                             }
                         },
                         {}};
    for (int r = 0; r < rounds * 3; ++r) {
        double a, b;
        if (r % 2 == 0) {
            a = time_once(index_ours.body);
            b = time_once(index_reference.body);
        } else {
            b = time_once(index_reference.body);
            a = time_once(index_ours.body);
        }
        index_ours.times.push_back(a);
        index_reference.times.push_back(b);
        index_ratios.push_back(b / a);
    }
    work.push_back(index_ours);
    work.push_back(index_reference);
#endif

    std::printf("%-42s %9s %9s\n", "", "best ms", "MB/s");
    for (const Work& w : work) std::printf("%-42s %9.2f %9.1f\n", w.name, w.best() * 1000, mb / w.best());
    if (pairs.empty()) {
        std::printf("\nRapidJSON was not found at build time: no reference figures.\n");
    } else {
        std::printf("\nratios (JsonDocument speed / RapidJSON speed, median of per-round ratios;\n"
                    "goal for parsing: 0.5 or more on the like-for-like and the index lines)\n");
        for (size_t p = 0; p < pairs.size(); ++p) {
            std::printf("  %-24s %5.2f   %s\n", pairs[p].label, median(ratios[p]), pairs[p].note);
            if (p == 0) {
                std::printf("  %-24s %5.2f   %s (%zu rounds of its own)\n", "index parse_w vs UTF-16", median(index_ratios),
                            "one object of thousands of members (an asset index)", index_ratios.size());
            }
        }
    }
    return sink == 0 ? 1 : 0;
}
