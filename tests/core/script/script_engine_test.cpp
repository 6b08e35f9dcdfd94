/*
 * Tests json::ScriptEngine, which runs JScript or VBScript text through a Windows script host, and
 * the platform::ScriptHost helpers beneath it. Engine tests drive add_code, run, eval and
 * execute_statement, then check the returned text and last_error after the call. Switching
 * language replaces the engine, so code added earlier disappears. ScriptHost tests create a host
 * inside a ComScope and check three things: quoted literals round-trip any text, number_text
 * formats doubles the way script numbers print, and eval converts values to numbers and booleans.
 * COM depth checks show that copies and destruction leave the thread's COM count where it started.
 */
#include "core/script/script_engine.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "common/test_env.h"
#include "platform/com.h"
#include "platform/script_host.h"
#include "platform/text.h"

using json::ScriptEngine;

TEST(ScriptEngine, EncodeUriThroughRun) {
    ScriptEngine e;
    // A space and the character 中 (UTF-8 E4 B8 AD); the URI characters stay.
    EXPECT_EQ(e.run("encodeURI", std::string("http://127.0.0.1:80/a b/\xd6\xd0?x=1&y=2#top")),
              "http://127.0.0.1:80/a%20b/%E4%B8%AD?x=1&y=2#top");
    // A successful call leaves last_error empty.
    EXPECT_EQ(e.last_error(), "");
}

TEST(ScriptEngine, RunPassesArgumentsUpToTheFirstMissingOne) {
    ScriptEngine e;
    e.add_code("function f() { var s = arguments.length + ':'; for (var i = 0; i < arguments.length; i++) s += "
               "arguments[i]; return s; }");
    EXPECT_EQ(e.run("f"), "0:");
    // std::nullopt in the second slot ends the argument list, so the "3" after it is never passed
    // and the count is 1.
    EXPECT_EQ(e.run("f", "1", std::nullopt, "3"), "1:1");
    EXPECT_EQ(e.run("f", "1", "2", "3", "4", "5", "6"), "6:123456");
    // Quotes, a backslash and code-page bytes arrive in the function unchanged, so script quoting
    // does not touch arguments.
    EXPECT_EQ(e.run("f", "\xd6\xd0'\"\\"), "1:\xd6\xd0'\"\\");
    // An unknown function gives an empty result and sets last_error.
    EXPECT_EQ(e.run("no_such_function"), "");
    EXPECT_NE(e.last_error(), "");
}

TEST(ScriptEngine, SettingsDefaults) {
    ScriptEngine e;
    // Each setter returns the value in effect after the call, so the setting and its check share
    // one line.
    EXPECT_EQ(e.timeout(), -1);
    EXPECT_EQ(e.timeout(5000), 5000);
    EXPECT_EQ(e.language(), "JScript");
    // Only the codes used in these tests, 0 and 1, change the language.
    EXPECT_EQ(e.language(7), "JScript");  // other values leave it
    EXPECT_FALSE(e.allow_ui(false));
    EXPECT_TRUE(e.allow_ui(true));
    EXPECT_EQ(e.site_hwnd(), 0);
    EXPECT_EQ(e.site_hwnd(0x1234), 0x1234);
    EXPECT_EQ(e.state(), 0);
    EXPECT_EQ(e.state(1), 1);
    // eval hands back the result as text.
    EXPECT_EQ(e.eval("1+1"), "2");
    EXPECT_NE(e.engine(), nullptr);
}

TEST(ScriptEngine, VbsLanguage) {
    ScriptEngine e;
    // Code 1 selects VBScript, which language reports as "vbs".
    EXPECT_EQ(e.language(1), "vbs");
    EXPECT_EQ(e.eval("1 + 1"), "2");
    e.add_code("Function Twice(x)\r\n  Twice = x & x\r\nEnd Function");
    EXPECT_EQ(e.run("Twice", "ab"), "abab");
    // Returning to JScript builds a new engine, so the VBScript function Twice is gone.
    EXPECT_EQ(e.language(0), "JScript");
    EXPECT_EQ(e.eval("typeof Twice"), "undefined");  // a new engine
}

TEST(ScriptEngine, ExecuteEvalAndErrors) {
    ScriptEngine e;
    // A syntax error makes execute_statement return false and fills last_error; the successful
    // call after it leaves last_error empty again.
    EXPECT_FALSE(e.execute_statement("var x = ;"));
    EXPECT_NE(e.last_error(), "");
    EXPECT_TRUE(e.execute_statement("var x = 40; function g(a) { return a + x; }"));
    EXPECT_EQ(e.last_error(), "");
    EXPECT_EQ(e.eval("g(2)"), "42");
    // A runtime error also gives an empty result and an error message.
    EXPECT_EQ(e.eval("nothing.here"), "");
    EXPECT_NE(e.last_error(), "");
    EXPECT_EQ(e.eval("'\xd6\xd0' + 1.5"), "\xd6\xd0" "1.5");
    EXPECT_EQ(e.eval("[1, 'a', true]"), "1,a,true");
    EXPECT_EQ(e.eval("({})"), "[object Object]");
    // A script boolean comes back as variant text, where true is -1; null and undefined both give
    // an empty string.
    EXPECT_EQ(e.eval("true"), "-1");
    EXPECT_EQ(e.eval("null"), "");
    EXPECT_EQ(e.eval("undefined"), "");
    // reset discards every function and variable defined so far.
    e.reset();
    EXPECT_EQ(e.eval("typeof g"), "undefined");
}

TEST(ScriptEngine, ScriptsCannotCreateObjects) {
    const std::string folder = testenv::temp_folder("activex");
    const std::string target = folder + "\\created.txt";
    ScriptEngine e;
    std::string js_path;
    // Doubles each backslash so the path can sit inside a JScript single-quoted literal.
    for (char c : target) js_path += c == '\\' ? std::string("\\\\") : std::string(1, c);
    // Every attempt to make or bind a COM object fails, in JScript and in VBScript, and the file
    // is never created, as the last two checks confirm.
    EXPECT_FALSE(e.execute_statement("var fso = new ActiveXObject('Scripting.FileSystemObject'); "
                                     "fso.CreateTextFile('" + js_path + "').Close();"));
    EXPECT_NE(e.last_error(), "");
    EXPECT_FALSE(e.execute_statement("new ActiveXObject('WScript.Shell').Run('cmd /c echo x > \"" + js_path + "\"')"));
    EXPECT_FALSE(e.execute_statement("GetObject('script:http://127.0.0.1/x.sct')"));
    EXPECT_EQ(e.language(1), "vbs");
    EXPECT_FALSE(e.execute_statement("Set fso = CreateObject(\"Scripting.FileSystemObject\")\r\n"
                                     "fso.CreateTextFile(\"" + target + "\").Close"));
    EXPECT_EQ(testenv::read_file(target), "");
    EXPECT_EQ(GetFileAttributesA(target.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(ScriptEngine, CopiesShareTheEngine) {
    // depth counts COM initialisations held on this thread; after both copies leave scope it must
    // equal the starting value.
    const int before = platform::ComScope::depth();
    {
        ScriptEngine a;
        a.add_code("var shared = 1;");
        // The copy shares the engine, so the assignment through b is visible through a.
        ScriptEngine b = a;
        b.execute_statement("shared = 2;");
        EXPECT_EQ(a.eval("shared"), "2");
        EXPECT_EQ(b.engine(), a.engine());
    }
    EXPECT_EQ(platform::ComScope::depth(), before);
}

TEST(ScriptHost, QuotedLiteralsHoldAnyText) {
    // com keeps COM initialised for the lifetime of the host.
    platform::ComScope com;
    auto host = platform::ScriptHost::create(u"JScript");
    ASSERT_NE(host, nullptr);
    // The cases cover quotes, backslashes, line breaks, U+2028 and U+2029, an embedded NUL and
    // text that would close a literal. U+2028 and U+2029 end JScript literals unless escaped. The
    // explicit length 13 keeps the NUL.
    const std::u16string texts[] = {
        u"plain",
        u"'single' \"double\" \\back\\",
        u"line\r\nbreaks\n\r",
        u"separators \u2028 and \u2029 end literals in JScript",
        std::u16string(u"nul \0 inside", 13),
        u"'); this.hacked = 1; ('",
        u"\\u0041 stays six characters",
    };
    for (const auto& t : texts) {
        auto r = host->eval(platform::quote_script_string(t), platform::ScriptWant::text);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.text, t);
        // Comparing .length with the UTF-16 size shows no character was added or lost by quoting.
        auto n = host->eval(platform::quote_script_string(t) + u".length", platform::ScriptWant::number);
        EXPECT_EQ(n.number, static_cast<double>(t.size()));
    }
    // hacked is undefined, showing the quoted text never ran as code.
    EXPECT_EQ(host->eval(u"typeof hacked", platform::ScriptWant::text).text, u"undefined");
}

TEST(ScriptHost, NumberText) {
    struct Case {
        double value;
        const char16_t* text;
    };
    // Expected texts follow JavaScript number printing: negative zero prints 0, exponent form
    // starts at 1e21 and below 1e-6, and digits are the shortest that round-trip.
    const Case cases[] = {
        {0, u"0"}, {-0.0, u"0"}, {1.5, u"1.5"}, {-0.25, u"-0.25"}, {42, u"42"}, {1234567890123, u"1234567890123"},
        {0.1, u"0.1"}, {1.0 / 3, u"0.3333333333333333"}, {1e20, u"100000000000000000000"}, {1e21, u"1e+21"},
        {0.000001, u"0.000001"}, {1e-7, u"1e-7"}, {-2.5e-8, u"-2.5e-8"}, {1.7976931348623157e308, u"1.7976931348623157e+308"},
        {123456789012345680000.0, u"123456789012345680000"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::number_text(c.value), c.text) << c.value;
}

TEST(ScriptHost, ConversionTable) {
    platform::ComScope com;
    auto host = platform::ScriptHost::create(u"JScript");
    ASSERT_NE(host, nullptr);
    using platform::ScriptWant;
    struct Case {
        const char16_t* expr;
        double number;
        bool boolean;
    };
    // Strings become numbers when they hold a number, spaces allowed, and 0 otherwise; as booleans
    // they are true for a nonzero number or the word true. The boolean true converts to -1.
    // Objects and arrays, even [5], give 0 and false.
    const Case cases[] = {
        {u"'12.5'", 12.5, true}, {u"' 7 '", 7, true}, {u"'abc'", 0, false}, {u"'true'", 0, true}, {u"'False'", 0, false},
        {u"'0'", 0, false}, {u"''", 0, false}, {u"3", 3, true}, {u"0", 0, false}, {u"true", -1, true},
        {u"false", 0, false}, {u"null", 0, false}, {u"undefined", 0, false}, {u"({a:1})", 0, false}, {u"[5]", 0, false},
    };
    for (const auto& c : cases) {
        const std::string what = platform::u16_to_utf8(c.expr);
        EXPECT_EQ(host->eval(c.expr, ScriptWant::number).number, c.number) << what;
        EXPECT_EQ(host->eval(c.expr, ScriptWant::boolean).boolean, c.boolean) << what;
    }
}
