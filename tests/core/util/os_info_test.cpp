#include "core/util/os_info.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <thread>

#include "platform/com.h"

using util::LocalTime;
using util::OsInfo;

namespace {

bool same(const LocalTime& a, const LocalTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second;
}

std::string show(const LocalTime& t) {
    char buf[64];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return buf;
}

// The system's own local time of a UTC instant.
LocalTime local_of_utc(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s) {
    SYSTEMTIME utc{y, mo, 0, d, h, mi, s, 0}, local{};
    SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
    return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

int64_t seconds_between(const LocalTime& a, const SYSTEMTIME& b) {
    SYSTEMTIME sa{static_cast<WORD>(a.year), static_cast<WORD>(a.month), 0, static_cast<WORD>(a.day),
                  static_cast<WORD>(a.hour), static_cast<WORD>(a.minute), static_cast<WORD>(a.second), 0};
    FILETIME fa, fb;
    SystemTimeToFileTime(&sa, &fa);
    SystemTimeToFileTime(&b, &fb);
    auto v = [](FILETIME f) { return static_cast<int64_t>((static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime); };
    return (v(fa) - v(fb)) / 10000000;
}

const LocalTime kEarliest = {100, 1, 1, 0, 0, 0};

}  // namespace

// The heap recommendation's two figures, in KiB, agree with the system's
// own count. Free memory moves while we ask, so it is bracketed.
TEST(OsInfo, MemoryFiguresMatchGlobalMemoryStatus) {
    OsInfo info;
    MEMORYSTATUSEX before{};
    before.dwLength = sizeof before;
    ASSERT_TRUE(GlobalMemoryStatusEx(&before));
    int64_t total = info.total_visible_memory_size();
    int64_t free = info.free_physical_memory();
    MEMORYSTATUSEX after{};
    after.dwLength = sizeof after;
    ASSERT_TRUE(GlobalMemoryStatusEx(&after));

    double total_kib = static_cast<double>(before.ullTotalPhys) / 1024;
    EXPECT_NEAR(static_cast<double>(total), total_kib, total_kib * 0.01);
    double low = static_cast<double>(std::min(before.ullAvailPhys, after.ullAvailPhys)) / 1024;
    double high = static_cast<double>(std::max(before.ullAvailPhys, after.ullAvailPhys)) / 1024;
    EXPECT_GE(static_cast<double>(free), low * 0.99);
    EXPECT_LE(static_cast<double>(free), high * 1.01);
    EXPECT_LE(free, total);
}

TEST(OsInfo, DescribesADesktopWindows) {
    OsInfo info;
    EXPECT_TRUE(info.is_nt_family());
    EXPECT_TRUE(info.is_workstation());
    EXPECT_FALSE(info.is_server());
    EXPECT_FALSE(info.is_domain_controller());
    std::string caption = info.caption();
    EXPECT_NE(caption, "0");
    EXPECT_NE(caption.find("Windows"), std::string::npos) << caption;
    EXPECT_EQ(caption, info.caption2());
    EXPECT_GT(info.build_number(), 0);
    EXPECT_EQ(info.os_type(), 18);
    // Texts come trimmed.
    std::string dir = info.windows_directory();
    EXPECT_FALSE(dir.empty());
    EXPECT_NE(dir.front(), ' ');
    EXPECT_NE(dir.back(), ' ');
}

// When no connection can be made: numbers 0, tests false, texts "0", dates
// the earliest one. A namespace that does not exist stands in for a
// system without WMI.
TEST(OsInfo, WithoutWmiEveryFigureIsEmpty) {
    OsInfo none("root\\NoSuchNamespace");
    EXPECT_EQ(none.total_visible_memory_size(), 0);
    EXPECT_EQ(none.free_physical_memory(), 0);
    EXPECT_EQ(none.build_number(), 0);
    EXPECT_FALSE(none.is_nt_family());
    EXPECT_FALSE(none.is_workstation());
    EXPECT_FALSE(none.primary());
    EXPECT_EQ(none.caption(), "0");
    EXPECT_EQ(none.version(), "0");
    EXPECT_TRUE(same(none.local_date_time(), kEarliest)) << show(none.local_date_time());
}

// A property the class lacks answers like a missing connection.
TEST(OsInfo, MissingPropertyKeepsTheInitialValue) {
    OsInfo info;
    // Wine lacks PlusVersionNumber; Windows reports it as null or 0.
    EXPECT_EQ(info.plus_version_number(), 0);
}

TEST(OsInfo, LocalDateTimeIsNow) {
    OsInfo info;
    LocalTime t = info.local_date_time();
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_LE(std::abs(seconds_between(t, now)), 120) << show(t);
    LocalTime boot = info.last_boot_up_time();
    SYSTEMTIME local_now{};
    GetLocalTime(&local_now);
    EXPECT_LE(seconds_between(boot, local_now), 0) << show(boot);
}

TEST(OsInfo, CimDateTimesBecomeLocalTime) {
    // The same instant written with several offsets (Wine writes "+00").
    LocalTime expected = local_of_utc(2020, 3, 6, 6, 30, 15);
    for (const char* text : {"20200306143015.000000+480", "20200306063015.000000+000", " 20200306013015.500000-300 ",
                             "20200306063015.946000+00", "20200306063515.000000+5"}) {
        SCOPED_TRACE(text);
        LocalTime t = OsInfo::to_date_time(text);
        EXPECT_TRUE(same(t, expected)) << show(t) << " expected " << show(expected);
    }
    for (const char* bad : {"", "0", "2020", "20200306143015.000000*480", "2020030614301x.000000+480",
                            "20201306143015.000000+480", "20200306143015.000000+4800",
                            "20200306143015.000000+", "20200306143015+480"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(same(OsInfo::to_date_time(bad), kEarliest)) << show(OsInfo::to_date_time(bad));
    }
}

TEST(OsInfo, MuiLanguagesAreAppended) {
    OsInfo info;
    std::vector<std::string> languages = {"first", "second"};
    int64_t added = info.mui_languages(languages);
    ASSERT_GT(added, 0);
    ASSERT_EQ(languages.size(), 2 + static_cast<size_t>(added));
    EXPECT_EQ(languages[0], "first");
    EXPECT_EQ(languages[1], "second");
    for (size_t i = 2; i < languages.size(); ++i) EXPECT_NE(languages[i].find('-'), std::string::npos) << languages[i];
}

TEST(OsInfo, DirectFigures) {
    OsInfo info;
    EXPECT_FALSE(info.user_name().empty());
    EXPECT_FALSE(info.time_zone_name().empty());
    EXPECT_FALSE(info.currency_symbol().empty());
    EXPECT_FALSE(info.long_date_format().empty());
    EXPECT_NE(info.time_format().find("mm"), std::string::npos) << info.time_format();
}

// Queries run on any thread and leave its COM state as they found it.
TEST(OsInfo, LeavesTheCallersApartmentAlone) {
    std::thread([] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        OsInfo info;
        EXPECT_GT(info.total_visible_memory_size(), 0);
        EXPECT_EQ(platform::ComScope::depth(), 0);
        // Still the multithreaded apartment: asking for it again is S_FALSE.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
        CoUninitialize();
        CoUninitialize();
    }).join();
    std::thread([] {
        OsInfo info;
        EXPECT_GT(info.free_physical_memory(), 0);
        // Nothing left initialised on a thread that had no COM before.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        CoUninitialize();
    }).join();
}
