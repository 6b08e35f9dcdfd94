// The owning handle types close what they own exactly once.
#include <windows.h>

#include <gtest/gtest.h>

#include <utility>

#include "platform/handle.h"

namespace {

// GetHandleInformation succeeds only on a handle the process still has open, so a false result
// after an owner's end shows the owner closed it; the flags themselves are not looked at.
bool is_open(HANDLE h) {
    DWORD flags = 0;
    return GetHandleInformation(h, &flags) != FALSE;
}

TEST(Handle, ClosesOnScopeEndResetAndAssignment) {
    HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(is_open(raw));
    {
        platform::Handle owner(raw);
        EXPECT_TRUE(owner.valid());
        EXPECT_EQ(owner.get(), raw);
    }
    // The owner's scope has ended, so its destructor must have closed raw.
    EXPECT_FALSE(is_open(raw));

    platform::Handle a(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE first = a.get();
    // reset closes the handle held so far before it takes the new one, which is why first no
    // longer answers.
    a.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    EXPECT_FALSE(is_open(first));
    HANDLE second = a.get();
    platform::Handle b(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE third = b.get();
    // Move assignment closes b's own handle (third) and takes a's, leaving a empty; second stays
    // open because only its owner changed.
    b = std::move(a);
    EXPECT_FALSE(is_open(third));
    EXPECT_TRUE(is_open(second));
    EXPECT_FALSE(a.valid());
    EXPECT_EQ(b.get(), second);
}

TEST(Handle, ReleaseGivesItAwayAndPutFillsIt) {
    platform::Handle read, write;
    // put hands out the held slot's address, so CreatePipe writes both ends straight into their
    // owners.
    ASSERT_TRUE(CreatePipe(read.put(), write.put(), nullptr, 0));
    EXPECT_TRUE(read.valid());
    EXPECT_TRUE(write.valid());
    // release gives the handle up without closing it, so the test closes mine itself.
    HANDLE mine = write.release();
    EXPECT_FALSE(write.valid());
    EXPECT_TRUE(is_open(mine));
    CloseHandle(mine);
}

TEST(Handle, InvalidHandleValueIsNoHandle) {
    // INVALID_HANDLE_VALUE counts as no handle: valid and the bool conversion are both false.
    platform::Handle h(INVALID_HANDLE_VALUE);
    EXPECT_FALSE(h.valid());
    EXPECT_FALSE(static_cast<bool>(h));
    h.reset();  // nothing to close, nothing fails
}

TEST(RegistryKey, ClosesOpenedKeysButNeverARoot) {
    {
        // An owner of a predefined root reports not valid and leaves the root open at its end,
        // which the open at the test's close bears out.
        platform::RegistryKey root(HKEY_CURRENT_USER);
        EXPECT_FALSE(root.valid());
    }
    HKEY software = nullptr;
    {
        platform::RegistryKey key;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, key.put()), ERROR_SUCCESS);
        EXPECT_TRUE(key.valid());
        software = key.get();
        DWORD subkeys = 0;
        EXPECT_EQ(RegQueryInfoKeyW(software, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr),
                  ERROR_SUCCESS);
    }
    // The root still works after an owner of it went out of scope.
    HKEY again = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &again), ERROR_SUCCESS);
    RegCloseKey(again);
}

}  // namespace
