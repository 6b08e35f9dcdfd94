#include <gtest/gtest.h>

#include "launch/library.h"

using launch::LibraryEntry;
using launch::maven_path;

TEST(MavenPath, TurnsCoordinatesIntoPaths) {
    struct Case {
        const char* name;
        int sep;
        const char* classifier;
        const char* want;
    };
    const Case cases[] = {
        {"org.lwjgl.lwjgl:lwjgl:2.9.4", 1, "", "org/lwjgl/lwjgl/lwjgl/2.9.4/lwjgl-2.9.4.jar"},
        {"org.lwjgl.lwjgl:lwjgl:2.9.4", 1, "natives-windows", "org/lwjgl/lwjgl/lwjgl/2.9.4/lwjgl-2.9.4-natives-windows.jar"},
        {"org.lwjgl.lwjgl:lwjgl:2.9.4", 0, "natives-windows",
         "org\\lwjgl\\lwjgl\\lwjgl\\2.9.4\\lwjgl-2.9.4-natives-windows.jar"},
        {"a.b:c:1.0@zip", 1, "", "a/b/c/1.0/c-1.0.zip"},
        {"a.b:c:1.0:natives-windows", 1, "", "a/b/c/1.0/c-1.0-natives-windows.jar"},
        {"a.b:c:1.0:natives-windows", 0, "", "a\\b\\c\\1.0\\c-1.0-natives-windows.jar"},
        // A fourth part with its own extension keeps it and gets no ".jar".
        {"de.oceanlabs.mcp:mcp_config:1.16.5-20210115.111550:mappings@txt", 1, "",
         "de/oceanlabs/mcp/mcp_config/1.16.5-20210115.111550/mcp_config-1.16.5-20210115.111550-mappings.txt"},
        // An empty fourth part counts as none.
        {"a:b:1:", 1, "", "a/b/1/b-1.jar"},
        {"net.fabricmc:tiny-mappings-parser:0.3.0+build.17", 0, "",
         "net\\fabricmc\\tiny-mappings-parser\\0.3.0+build.17\\tiny-mappings-parser-0.3.0+build.17.jar"},
        {"名字.组:库:1.0", 0, "", "名字\\组\\库\\1.0\\库-1.0.jar"},
        // Fewer than three parts: nothing.
        {"", 1, "", ""},
        {"a.b:c", 1, "", ""},
        {"a.b", 0, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(maven_path(LibraryEntry{c.name, "", ""}, c.sep, c.classifier), c.want) << c.name << " " << c.sep;
    }
}

TEST(MavenPath, NamesThatWouldLeaveTheLibrariesFolderGiveNothing) {
    struct Case {
        const char* name;
        const char* classifier;
    };
    const Case cases[] = {
        {"..:b:1", ""},                   // group of dots becomes a rooted path
        {"a:..:1", ""},                   // artifact folder ".."
        {"a:b:..", ""},                   // version folder ".."
        {"a:b:.. ", ""},                  // Windows strips the blank
        {"a:b:1@..\\..\\x", ""},          // version with a path in its extension
        {"a:b:1:x\\..\\..\\..\\evil", ""}, // classifier part with a path
        {"a:b\\..\\..\\..:1", ""},
        {"a:b/../../..:1", ""},
        {"a:b:1", "..\\..\\..\\evil"},    // natives classifier from the description
        {"a:b:1", "x/../../../../evil"},
        {"a:b\"c:1", ""},                 // a quote would break the quoted class path
        {"a:b:1", "natives\"x"},
        {"a:b|c:1", ""},
        {"a:b:1\r\n", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(maven_path(LibraryEntry{c.name, "", ""}, 0, c.classifier), "") << c.name << " " << c.classifier;
        EXPECT_EQ(maven_path(LibraryEntry{c.name, "", ""}, 1, c.classifier), "") << c.name << " " << c.classifier;
    }
}

TEST(FileExtension, FollowsThePathRule) {
    struct Case {
        const char* path;
        const char* want;
    };
    const Case cases[] = {
        {"https://example.org/a/b.jar", ".jar"},
        {"https://example.org/a/b.JAR", ".JAR"},
        {"https://maven.fabricmc.net/", ".net/"},
        {"C:\\a.b\\c", ""},
        {"a.b c", ""},
        {"", ""},
        {"\xB1\x5C.jar", ".jar"},  // a 936 pair ending in 0x5C is no backslash
    };
    for (const Case& c : cases) EXPECT_EQ(launch::file_extension(c.path), c.want) << c.path;
}
