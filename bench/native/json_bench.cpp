// Parse and write throughput of JsonDocument on a 5 MB version
// description, against RapidJSON's DOM on the same text in the same run.
// Figures are the best of several rounds; ratios above 1 mean faster than
// the reference.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "core/json/json_document.h"
#include "core/json/json_sample.h"
#include "platform/text.h"

#ifndef TAVRO_NO_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif

namespace {

// Seconds of the fastest of `rounds` runs of `body`.
double best_of(int rounds, const std::function<void()>& body) {
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        body();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (s < best) best = s;
    }
    return best;
}

size_t sink = 0;  // keeps results alive

}  // namespace

int main(int argc, char** argv) {
    size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 5;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
    const std::u16string text16 = json_sample::version_description(megabytes << 20);
    const std::string utf8 = platform::u16_to_utf8(text16);
    const std::string gbk = platform::u16_to_gbk(text16);
    const double mb = static_cast<double>(utf8.size()) / (1 << 20);
    std::printf("document: %.2f MB (UTF-8), %zu UTF-16 units, best of %d rounds\n\n", mb, text16.size(), rounds);

    double parse_w = best_of(rounds, [&] {
        json::JsonDocument d;
        if (!d.parse_w(text16)) std::abort();
        sink += d.count_at("libraries");
    });
    double parse_gbk = best_of(rounds, [&] {
        json::JsonDocument d;
        if (!d.parse(gbk)) std::abort();
        sink += d.count_at("libraries");
    });
    json::JsonDocument doc;
    doc.parse_w(text16);
    double write_w = best_of(rounds, [&] { sink += doc.serialize_w().size(); });
    double write_gbk = best_of(rounds, [&] { sink += doc.serialize().size(); });
    double write_pretty = best_of(rounds, [&] { sink += doc.serialize_w(u"", true).size(); });

    std::printf("%-38s %9s %9s\n", "", "ms", "MB/s");
    auto row = [mb](const char* name, double s) { std::printf("%-38s %9.2f %9.1f\n", name, s * 1000, mb / s); };
    row("JsonDocument::parse_w (UTF-16)", parse_w);
    row("JsonDocument::parse (code page 936)", parse_gbk);
    row("JsonDocument::serialize_w", write_w);
    row("JsonDocument::serialize (code page 936)", write_gbk);
    row("JsonDocument::serialize_w pretty", write_pretty);

#ifndef TAVRO_NO_RAPIDJSON
    double rj_parse = best_of(rounds, [&] {
        rapidjson::Document d;
        d.Parse(utf8.c_str(), utf8.size());
        if (d.HasParseError()) std::abort();
        sink += d["libraries"].Size();
    });
    using Doc16 = rapidjson::GenericDocument<rapidjson::UTF16<char16_t>>;
    double rj_parse16 = best_of(rounds, [&] {
        Doc16 d;
        d.Parse(text16.c_str());
        if (d.HasParseError()) std::abort();
        sink += d.MemberCount();
    });
    rapidjson::Document rj;
    rj.Parse(utf8.c_str(), utf8.size());
    double rj_write = best_of(rounds, [&] {
        rapidjson::StringBuffer buf;
        rapidjson::Writer<rapidjson::StringBuffer> w(buf);
        rj.Accept(w);
        sink += buf.GetSize();
    });
    row("RapidJSON Document::Parse (UTF-8)", rj_parse);
    row("RapidJSON Document::Parse (UTF-16)", rj_parse16);
    row("RapidJSON Writer (UTF-8)", rj_write);

    std::printf("\nratios (JsonDocument speed / RapidJSON speed; goal for parsing: 0.5 or more)\n");
    std::printf("  parse_w  vs UTF-16 DOM:  %.2f\n", rj_parse16 / parse_w);
    std::printf("  parse_w  vs UTF-8 DOM:   %.2f\n", rj_parse / parse_w);
    std::printf("  parse    vs UTF-8 DOM:   %.2f   (includes the code page 936 conversion)\n", rj_parse / parse_gbk);
    std::printf("  serialize_w vs Writer:   %.2f\n", rj_write / write_w);
    std::printf("  serialize   vs Writer:   %.2f   (includes the code page 936 conversion)\n", rj_write / write_gbk);
#else
    std::printf("\nRapidJSON was not found at build time: no reference figures.\n");
#endif
    return sink == 0 ? 1 : 0;
}
