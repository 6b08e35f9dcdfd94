/*
 * Checks each string helper in core/util/http_helpers.h against fixed inputs and expected outputs:
 * header-name casing, Base64, header and cookie splitting, cookie merging, duplicate removal,
 * character splitting, URL parts and verb names. The tests share no state. The merge tests also
 * check that the helpers rewrite their string arguments in place.
 */
#include <gtest/gtest.h>

#include "core/util/http.h"
#include "core/util/http_helpers.h"

using namespace util;

TEST(HttpHelpers, NormalizeHeaderNames) {
    // The leading blank line and the line with no colon are dropped, and so is the trailing CRLF.
    // A colon inside a value ("a:b") is left alone, and each hyphen-separated part of a name gets
    // a capital.
    EXPECT_EQ(normalize_header_names("\r\naccept: */*\r\nuser-agent: x-y\r\nno colon here\r\nx-my-header: a:b\r\n"),
              "Accept: */*\r\nUser-Agent: x-y\r\nX-My-Header: a:b");
    // Only the first letter of each part changes; the rest is kept as written.
    EXPECT_EQ(normalize_header_names("content-TYPE: a"), "Content-TYPE: a");
    // A name starting with a hyphen has an empty first part, so the capital lands on the letter
    // after the hyphen.
    EXPECT_EQ(normalize_header_names("-x: 1"), "-X: 1");
    EXPECT_EQ(normalize_header_names(""), "");
}

TEST(HttpHelpers, CapitalizeFirst) {
    EXPECT_EQ(capitalize_first("abc"), "Abc");
    EXPECT_EQ(capitalize_first("ABC"), "ABC");
    // A leading digit has no capital form, so the string comes back unchanged.
    EXPECT_EQ(capitalize_first("1a"), "1a");
    EXPECT_EQ(capitalize_first(""), "");
}

TEST(HttpHelpers, Base64MatchesRfc4648) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xff\x00\xfe", 3), "/wD+"},
    };
    // Streaming the input names the failing case; the last input holds a NUL byte, so it is built
    // with an explicit length of 3.
    for (const auto& [in, out] : cases) EXPECT_EQ(base64_encode(in), out) << in;
}

TEST(HttpHelpers, HeaderNameAndValue) {
    // Name and value are both trimmed of the spaces around them; with no colon both come back
    // empty.
    EXPECT_EQ(header_name(" Accept : text/html "), "Accept");
    EXPECT_EQ(header_value(" Accept : text/html "), "text/html");
    EXPECT_EQ(header_name("Location: http://a/b"), "Location");
    EXPECT_EQ(header_value("Location: http://a/b"), "http://a/b");
    EXPECT_EQ(header_name("no colon"), "");
    EXPECT_EQ(header_value("no colon"), "");
}

TEST(HttpHelpers, TextBeforeMarker) {
    EXPECT_EQ(text_before_marker("Set-Cookie: a=1; b: 2", ": "), "Set-Cookie");
    // In "a:b:c" the colons sit at 1 and 3. A start of 0 finds the colon at 1, giving "a"; a start
    // of 3 finds the one at 3, giving "a:b".
    EXPECT_EQ(text_before_marker("a:b:c", ":", 0), "a");
    EXPECT_EQ(text_before_marker("a:b:c", ":", 3), "a:b");
    EXPECT_EQ(text_before_marker("a:b:c", ":", -1), "a:b");   // backwards from the very end
    EXPECT_EQ(text_before_marker("a:b:c", ":", -3), "a");     // backwards from the "b"
    EXPECT_EQ(text_before_marker("a:b:c", ";"), "");
    // Matching is case-sensitive unless the fourth argument is true, as the next line shows.
    EXPECT_EQ(text_before_marker("abXcd", "x"), "");
    EXPECT_EQ(text_before_marker("abXcd", "x", 1, true), "ab");
}

TEST(HttpHelpers, CookieNames) {
    // The name is the trimmed text before the first "=", and a pair with no "=" is all name.
    EXPECT_EQ(cookie_name(" sid =abc=def"), "sid");
    EXPECT_EQ(cookie_name("flag"), "flag");
    EXPECT_TRUE(has_cookie_named({"a=1", "b=2"}, "b"));
    // Names are compared case-sensitively.
    EXPECT_FALSE(has_cookie_named({"a=1", "b=2"}, "B"));
}

TEST(HttpHelpers, MergeCookies) {
    struct Case {
        std::string old_cookies, new_cookies, merged;
    };
    const Case cases[] = {
        {"a=1; c=3", "a=2; b=deleted", "a=2; c=3"},  // new first, deleted dropped, old a replaced
        {"a=1", "", "a=1"},
        {"", "x=1; x=1", "x=1"},                     // repeats dropped
        {" a=1; ", "b=2;", "b=2; a=1"},              // trimmed; a trailing ";" adds no empty pair
    };
    for (const auto& c : cases) {
        // Copies are made because merge_cookies writes the merged string back into its first
        // argument, which the next check confirms.
        std::string o = c.old_cookies, n = c.new_cookies;
        EXPECT_EQ(merge_cookies(o, n), c.merged) << c.old_cookies << " + " << c.new_cookies;
        EXPECT_EQ(o, c.merged);
    }
}

TEST(HttpHelpers, MergeCookiesCompactRemovesSpaces) {
    std::string o = "a=1; c=3", n = "a=2; b=deleted";
    EXPECT_EQ(merge_cookies_compact(o, n), "a=2; c=3");
    EXPECT_EQ(o, "a=2; c=3");
    // The compact form also rewrites the new cookies without the space after each ";", while the
    // merged result keeps "; ".
    EXPECT_EQ(n, "a=2;b=deleted");
}

TEST(HttpHelpers, RemoveDuplicates) {
    EXPECT_EQ(remove_duplicate_items("a; b; a; c; b", "; "), "a; b; c");
    EXPECT_EQ(remove_duplicate_items("", "; "), "");
    // With false the input is taken character by character, and the separator only joins the kept
    // characters.
    EXPECT_EQ(remove_duplicate_items("abca", ",", false), "a,b,c");
    EXPECT_EQ(remove_duplicate_items("中中文", "", false), "中文");
    EXPECT_EQ(remove_duplicate_parts("x=1; y=2; x=1", "; "), "x=1; y=2");
}

TEST(HttpHelpers, SplitIntoCharacters) {
    using V = std::vector<std::string>;
    // A CR LF pair stays one item, while "\n\r" on the next line gives two.
    EXPECT_EQ(split_into_characters("a\r\nb"), (V{"a", "\r\n", "b"}));
    EXPECT_EQ(split_into_characters("\n\r"), (V{"\n", "\r"}));
    EXPECT_EQ(split_into_characters("中a"), (V{"中", "a"}));
    EXPECT_EQ(split_into_characters("a\x81"), (V{"a", "\x81"}));  // a last lead byte stands alone
    EXPECT_EQ(split_into_characters(""), V{});
}

TEST(HttpHelpers, ReceivedCookies) {
    const std::string headers =
        "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/\r\nSet-Cookie: b=2\r\nset-cookie: c=3\r\n\r\n";
    // Under both rules the lower-case "set-cookie" line is not taken, and attributes after ";" are
    // dropped.
    EXPECT_EQ(received_cookies(headers, SetCookieRule::exact_name), "a=1; b=2");
    EXPECT_EQ(received_cookies(headers, SetCookieRule::contains), "a=1; b=2");
    EXPECT_EQ(received_cookies("HTTP/1.1 200 OK\r\n\r\n", SetCookieRule::contains), "");
}

TEST(HttpHelpers, UrlParts) {
    struct Case {
        std::string url, host, host_port;
        int port;
        std::string path;
    };
    // The host is lower-cased and the path keeps its case. The port is 443 for https in any letter
    // case and 80 otherwise. A missing path becomes "/", and a fragment is dropped.
    const Case cases[] = {
        {"http://h/x?y=1", "h", "h", 80, "/x?y=1"},
        {"https://Repo.Example:8443/io/Netty-4.1.82.Final.jar", "repo.example", "repo.example:8443", 8443,
         "/io/Netty-4.1.82.Final.jar"},
        {"HTTPS://h/", "h", "h", 443, "/"},
        {"host.example/a/B", "host.example", "host.example", 80, "/a/B"},
        {"http://h", "h", "h", 80, "/"},
        {"http://h?q=1", "h", "h", 80, "/?q=1"},
        {"http://t/x#frag", "t", "t", 80, "/x"},  // a host found inside the scheme must not move the path
        {"http://127.0.0.1:8080", "127.0.0.1", "127.0.0.1:8080", 8080, "/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(url_host(c.url), c.host) << c.url;
        EXPECT_EQ(url_host(c.url, true), c.host_port) << c.url;
        EXPECT_EQ(url_port(c.url), c.port) << c.url;
        EXPECT_EQ(url_path(c.url), c.path) << c.url;
    }
}

TEST(HttpHelpers, VerbTexts) {
    EXPECT_STREQ(http_verb_text(HTTP_PUT), "PUT");
    EXPECT_STREQ(http_verb_text(HTTP_CONNECT), "CONNECT");
    // Numbers outside the known verbs fall back to "GET".
    EXPECT_STREQ(http_verb_text(8), "GET");
    EXPECT_STREQ(http_verb_text(-1), "GET");
    // With a second argument, verbs it does not accept fall back to "GET"; HEAD is kept here.
    EXPECT_STREQ(http_verb_text(HTTP_HEAD, HTTP_HEAD), "HEAD");
    EXPECT_STREQ(http_verb_text(HTTP_PUT, HTTP_HEAD), "GET");  // the plain WinInet routine knows three
}
