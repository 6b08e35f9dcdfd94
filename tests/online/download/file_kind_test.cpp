// A file without a SHA-1 is kept only when it reads back as what its name
// says: a JSON text or an XML document cut anywhere does not.
#include <gtest/gtest.h>

#include <string>

#include "common/test_env.h"
#include "online/download/detail/file_check.h"

using online::detail::text_reads_as_json;
using online::detail::text_reads_as_xml;

namespace {

// A logging configuration as the game's servers publish them.
const std::string kLoggingConfig =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Configuration status=\"WARN\">\n"
    "    <Appenders>\n"
    "        <Console name=\"SysOut\" target=\"SYSTEM_OUT\">\n"
    "            <XMLLayout />\n"
    "        </Console>\n"
    "        <RollingRandomAccessFile name=\"File\" fileName=\"logs/latest.log\" "
    "filePattern=\"logs/%d{yyyy-MM-dd}-%i.log.gz\">\n"
    "            <PatternLayout pattern=\"[%d{HH:mm:ss}] [%t/%level]: %msg%n\" />\n"
    "            <Policies>\n"
    "                <TimeBasedTriggeringPolicy />\n"
    "                <OnStartupTriggeringPolicy />\n"
    "            </Policies>\n"
    "        </RollingRandomAccessFile>\n"
    "    </Appenders>\n"
    "    <!-- a note -->\n"
    "    <Loggers>\n"
    "        <Root level=\"info\">\n"
    "            <filters>\n"
    "                <MarkerFilter marker=\"NETWORK_PACKETS\" onMatch=\"DENY\" onMismatch=\"NEUTRAL\" />\n"
    "            </filters>\n"
    "            <AppenderRef ref=\"SysOut\"/>\n"
    "            <AppenderRef ref=\"File\"/>\n"
    "        </Root>\n"
    "    </Loggers>\n"
    "</Configuration>\n";

}  // namespace

// Every cut of the document, at any byte short of its root's end, is no
// document; the whole one is.
TEST(FileKind, AnXmlDocumentCutAnywhereIsNone) {
    ASSERT_TRUE(text_reads_as_xml(kLoggingConfig));
    ASSERT_TRUE(text_reads_as_xml("\xEF\xBB\xBF" + kLoggingConfig));
    const size_t root_end = kLoggingConfig.rfind("</Configuration>") + std::string("</Configuration>").size();
    for (size_t cut = 0; cut < root_end; ++cut) {
        ASSERT_FALSE(text_reads_as_xml(kLoggingConfig.substr(0, cut))) << "cut at " << cut;
    }
}

TEST(FileKind, MalformedXmlIsNone) {
    const struct {
        const char* what;
        const char* text;
        bool ok;
    } cases[] = {
        {"tags crossed", "<a><b></a></b>", false},
        {"two roots", "<a/><b/>", false},
        {"text outside the root", "<a/>x", false},
        {"unquoted attribute", "<a b=c/>", false},
        {"unclosed attribute", "<a b=\"c/>", false},
        {"unclosed comment", "<a><!-- x </a>", false},
        {"bare ampersand", "<a>x & y</a>", false},
        {"HTML error page", "<html><body><p>502 Bad Gateway<br></body></html>", false},
        {"empty", "", false},
        {"references", "<a t=\"&quot;\">&lt;&#38;&#x26;</a>", true},
        {"CDATA with markup", "<a><![CDATA[<b> & </c>]]></a>", true},
        {"document type", "<!DOCTYPE a [<!ENTITY e \"x\">]>\n<a/>", true},
        {"closing tag with space", "<a></a >", true},
    };
    for (const auto& c : cases) EXPECT_EQ(text_reads_as_xml(c.text), c.ok) << c.what;
}

// A version description cut at any of a spread of places is no JSON text.
TEST(FileKind, AJsonDescriptionCutAnywhereIsNone) {
    const std::string text = testenv::read_file(testenv::source_folder() + "\\tests\\fixtures\\versions\\1.12.2.json");
    ASSERT_GT(text.size(), 1000u);
    ASSERT_TRUE(text_reads_as_json(text));
    const size_t end = text.find_last_of('}');
    for (size_t cut = 0; cut < end; cut += 97) {
        ASSERT_FALSE(text_reads_as_json(text.substr(0, cut))) << "cut at " << cut;
    }
    EXPECT_FALSE(text_reads_as_json(text.substr(0, end)));
    EXPECT_FALSE(text_reads_as_json("<html>502</html>"));
}

// A JSON text is whole only when nothing but blanks follows its document:
// a lenient reader stops at the document's end and would keep a body with
// NUL bytes and a cut tail, two documents or garbage after it.
TEST(FileKind, AJsonTextIsWholeOnlyWhenNothingButBlanksFollowsIt) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        bool whole;
    };
    const Case cases[] = {
        {R"({"id":"x"})", true},
        {"\xEF\xBB\xBF{\"id\":\"x\"}\r\n\t  \n", true},
        {R"([1,-2.5e+3,0,true,false,null,"\u00e9\n\"",{},[]])", true},
        {"{\"id\":\"x\"}\0\0\0\0{\"i"s, false},  // NUL bytes and a cut tail
        {R"({"id":"x"}{"id":"y"})", false},      // two documents in a row
        {"{\"id\":\"x\"}\n</html>", false},       // trailing garbage
        {"[1,2]]", false},
        {"{\"id\":\"x\0y\"}"s, false},            // a NUL inside
        {R"({"id":"x",})", false},
        {R"({"id" "x"})", false},
        {R"([01])", false},
        {R"(["tab	inside"])", false},
        {R"("a lone string")", false},
        {"", false},
        {"   ", false},
        {std::string(1001, '[') + std::string(1001, ']'), false},  // deeper than any reader goes
        {std::string(999, '[') + std::string(999, ']'), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_reads_as_json(c.text), c.whole) << c.text.substr(0, 40);
    }
    for (const char* name : {"1.20.1.json", "1.12.2.json", "1.7.10.json", "forge-1.20.1.json"}) {
        EXPECT_TRUE(text_reads_as_json(
            testenv::read_file(testenv::source_folder() + "\\tests\\fixtures\\versions\\" + name)))
            << name;
    }
}
