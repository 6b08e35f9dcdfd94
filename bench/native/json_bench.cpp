// Parse, write and copy throughput of JsonDocument against RapidJSON's DOM on the
// same texts in the same run, on three shapes: a 5 MB version description
// (strings, small objects), an asset index (one object of thousands of
// members, the shape where the cost per member shows) and nested arrays of
// numbers only (where the cost per number shows). Each shape is also read
// through `parse`, the code-page-936 entry, against `parse_w` on the same
// text, since that entry is the one downloaded descriptions take.
//
// Built for the host (bench/run-json) and for Windows (bench/run-json
// --wine): what a fresh heap block costs differs much between the two.
//
// Every round runs each of our measurements and its counterpart back to
// back (in alternating order), so a burst of load on the machine hits both
// sides of a ratio alike. Times are the best of the rounds; each ratio is
// the median of the per-round ratios, above 1 meaning faster than the
// reference.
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
    std::string name;
    std::function<void()> body;
    std::vector<double> times;
    double best() const { return *std::min_element(times.begin(), times.end()); }
};

// Our work against the reference's, the ratio being reference time / ours.
struct Pair {
    std::string label;
    size_t ours, reference;
    std::string note;
    std::vector<double> ratios;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Runs every work once per round, in turns forwards and backwards, and
// records each pair's ratio of the round.
void run_rounds(std::vector<Work>& work, std::vector<Pair>& pairs, int rounds) {
    for (int r = 0; r < rounds; ++r) {
        std::vector<double> now(work.size(), 0.0);
        for (size_t i = 0; i < work.size(); ++i) {
            size_t k = (r % 2 == 0) ? i : work.size() - 1 - i;
            now[k] = time_once(work[k].body);
            work[k].times.push_back(now[k]);
        }
        for (Pair& p : pairs) p.ratios.push_back(now[p.reference] / now[p.ours]);
    }
}

// One shape: its text in both encodings and how often a timing parses it.
struct Shape {
    const char* name;
    std::u16string text16;
    std::string gbk;
    int repeats;
    const char16_t* count_path;  // a path whose count keeps the result alive
};

#ifndef TAVRO_NO_RAPIDJSON
using Doc16 = rapidjson::GenericDocument<rapidjson::UTF16<char16_t>>;
#endif

// parse_w, parse and RapidJSON's UTF-16 DOM on one shape.
void measure_parse(const Shape& s, int rounds, std::vector<std::string>& lines) {
    std::vector<Work> work;
    std::vector<Pair> pairs;
    const std::u16string path = s.count_path;
    work.push_back({std::string("parse_w ") + s.name, [&] {
                        for (int i = 0; i < s.repeats; ++i) {
                            json::JsonDocument d;
                            if (!d.parse_w(s.text16)) std::abort();
                            sink += d.count_at_w(path);
                        }
                    },
                    {}});
    work.push_back({std::string("parse (code page 936) ") + s.name, [&] {
                        for (int i = 0; i < s.repeats; ++i) {
                            json::JsonDocument d;
                            if (!d.parse(s.gbk)) std::abort();
                            sink += d.count_at_w(path);
                        }
                    },
                    {}});
    pairs.push_back({std::string("parse    vs parse_w, ") + s.name, 1, 0, "goal: 1/1.5 = 0.67 or more", {}});
#ifndef TAVRO_NO_RAPIDJSON
    work.push_back({std::string("RapidJSON UTF-16 DOM ") + s.name, [&] {
                        for (int i = 0; i < s.repeats; ++i) {
                            Doc16 d;
                            d.Parse(s.text16.c_str());
                            if (d.HasParseError()) std::abort();
                            sink += d.IsArray() ? d.Size() : d.MemberCount();
                        }
                    },
                    {}});
    pairs.insert(pairs.begin(),
                 Pair{std::string("parse_w  vs UTF-16 DOM, ") + s.name, 0, 2, "goal: 0.5 or more", {}});
#endif
    run_rounds(work, pairs, rounds);
    for (const Work& w : work) {
        char line[160];
        std::snprintf(line, sizeof line, "%-48s %9.2f %9.1f", w.name.c_str(), w.best() * 1000 / s.repeats,
                      static_cast<double>(s.text16.size()) / (1 << 20) / (w.best() / s.repeats));
        lines.push_back(line);
    }
    for (const Pair& p : pairs) {
        char line[200];
        std::snprintf(line, sizeof line, "  %-44s %5.2f   %s", p.label.c_str(), median(p.ratios), p.note.c_str());
        lines.push_back(std::string("ratio") + line);
    }
}

// Lines of the table for work timed once per round, `mb` M units each.
void report(const std::vector<Work>& work, const std::vector<Pair>& pairs, double mb, std::vector<std::string>& lines) {
    for (const Work& w : work) {
        char line[160];
        std::snprintf(line, sizeof line, "%-48s %9.2f %9.1f", w.name.c_str(), w.best() * 1000, mb / w.best());
        lines.push_back(line);
    }
    for (const Pair& p : pairs) {
        char line[200];
        std::snprintf(line, sizeof line, "  %-44s %5.2f   %s", p.label.c_str(), median(p.ratios), p.note.c_str());
        lines.push_back(std::string("ratio") + line);
    }
}

}  // namespace

int main(int argc, char** argv) {
    size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 5;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
    const uint32_t members = argc > 3 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 4000;
    if (megabytes == 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: bench_json [megabytes=5] [rounds=15] [index members=4000]\n");
        return 2;
    }

    std::vector<Shape> shapes;
    shapes.push_back({"description", json_sample::version_description(megabytes << 20), {}, 1, u"libraries"});
    // The index is small: each timing parses it several times.
    shapes.push_back({"asset index", json_sample::asset_index(members), {}, 20, u"objects"});
    shapes.push_back({"numbers", json_sample::numeric_arrays(megabytes << 20), {}, 1, u""});
    for (Shape& s : shapes) s.gbk = platform::u16_to_gbk(s.text16);
    for (const Shape& s : shapes) {
        std::printf("%-12s %zu UTF-16 units%s\n", s.name, s.text16.size(),
                    s.repeats > 1 ? (", parsed " + std::to_string(s.repeats) + " times per timing").c_str() : "");
    }
    std::printf("%d interleaved rounds per shape\n\n", rounds);

    std::vector<std::string> lines;
    // The index is measured in three times as many rounds: each is short.
    for (const Shape& s : shapes) measure_parse(s, s.repeats > 1 ? rounds * 3 : rounds, lines);

    // Writing, on the description.
    const Shape& desc = shapes[0];
    const std::string utf8 = platform::u16_to_utf8(desc.text16);
    json::JsonDocument doc;
    doc.parse_w(desc.text16);
    std::vector<Work> work;
    std::vector<Pair> pairs;
    work.push_back({"serialize_w description", [&] { sink += doc.serialize_w().size(); }, {}});
    work.push_back({"serialize (code page 936) description", [&] { sink += doc.serialize().size(); }, {}});
    work.push_back({"serialize_w pretty description", [&] { sink += doc.serialize_w(u"", true).size(); }, {}});
#ifndef TAVRO_NO_RAPIDJSON
    rapidjson::Document rj;
    rj.Parse(utf8.c_str(), utf8.size());
    work.push_back({"RapidJSON Writer (UTF-8) description", [&] {
                        rapidjson::StringBuffer buf;
                        rapidjson::Writer<rapidjson::StringBuffer> w(buf);
                        rj.Accept(w);
                        sink += buf.GetSize();
                    },
                    {}});
    pairs.push_back({"serialize_w vs Writer", 0, 3, "UTF-16 text against UTF-8 text", {}});
    pairs.push_back({"serialize   vs Writer", 1, 3, "includes the code page 936 conversion", {}});
#endif
    run_rounds(work, pairs, rounds);
    const double mb = static_cast<double>(desc.text16.size()) / (1 << 20);
    report(work, pairs, mb, lines);

    // Deep copies (copy_at), on the description and on the numbers, where
    // every value carries the literal it was read with.
    for (size_t k : {size_t(0), size_t(2)}) {
        const Shape& s = shapes[k];
        json::JsonDocument source;
        if (!source.parse_w(s.text16)) std::abort();
        std::vector<Work> copies;
        std::vector<Pair> copy_pairs;
        copies.push_back({std::string("copy_at ") + s.name, [&] {
                              json::JsonDocument c = source.copy_at();
                              sink += c.count_at_w(s.count_path);
                          },
                          {}});
#ifndef TAVRO_NO_RAPIDJSON
        Doc16 reference;
        reference.Parse(s.text16.c_str());
        copies.push_back({std::string("RapidJSON CopyFrom ") + s.name, [&] {
                              Doc16 c;
                              c.CopyFrom(reference, c.GetAllocator());
                              sink += c.IsArray() ? c.Size() : c.MemberCount();
                          },
                          {}});
        copy_pairs.push_back({std::string("copy_at  vs CopyFrom, ") + s.name, 0, 1, "", {}});
#endif
        run_rounds(copies, copy_pairs, rounds);
        report(copies, copy_pairs, static_cast<double>(s.text16.size()) / (1 << 20), lines);
    }

    std::printf("%-48s %9s %9s\n", "", "best ms", "M units/s");
    for (const std::string& l : lines) {
        if (l.rfind("ratio", 0) != 0) std::printf("%s\n", l.c_str());
    }
#ifdef TAVRO_NO_RAPIDJSON
    std::printf("\nRapidJSON was not found at build time: no reference figures.\n");
#endif
    std::printf("\nratios (reference time / ours, median of per-round ratios; above 1: ours faster)\n");
    for (const std::string& l : lines) {
        if (l.rfind("ratio", 0) == 0) std::printf("%s\n", l.c_str() + 5);
    }
    return sink == 0 ? 1 : 0;
}
