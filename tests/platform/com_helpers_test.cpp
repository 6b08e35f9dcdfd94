// The owning COM types and the late-bound call.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/com.h"
#include "platform/com_helpers.h"

namespace {

using platform::Bstr;
using platform::ComPtr;
using platform::LateBound;
using platform::Variant;

// The explicit length of 4 keeps the literal past its embedded NUL, and SysStringLen counting 4
// shows the Bstr was not cut short there either; a moved-from Bstr holds null.
TEST(Bstr, KeepsEmbeddedNulsAndEmptyText) {
    const std::u16string text(u"a\0b\u4E2D", 4);
    Bstr b(text);
    EXPECT_EQ(SysStringLen(b.get()), 4u);
    EXPECT_EQ(b.text(), text);
    EXPECT_EQ(Bstr().text(), u"");
    Bstr moved = std::move(b);
    EXPECT_EQ(b.get(), nullptr);
    EXPECT_EQ(moved.text(), text);
}

TEST(Variant, BytesRoundTripThroughASafeArray) {
    // The explicit length of 8 keeps the leading NUL byte, which would otherwise end the string at
    // once.
    std::string bytes("\x00\xff\x10 body", 8);
    Variant v = Variant::bytes(bytes);
    EXPECT_EQ(v.type(), VT_ARRAY | VT_UI1);
    EXPECT_EQ(v.array_bytes(), bytes);
    EXPECT_EQ(Variant::bytes("").array_bytes(), "");
    // A variant holding text, not a byte array, gives empty bytes rather than failing.
    EXPECT_EQ(Variant::text(u"x").array_bytes(), "") << "only a byte array has bytes";
}

TEST(Variant, ConvertsWithTheInvariantLocale) {
    Variant out;
    // With the invariant locale, 2.5 always becomes "2.5" with a dot, whatever decimal separator
    // the user's settings use.
    ASSERT_TRUE(Variant::real(2.5).convert(VT_BSTR, out));
    EXPECT_EQ(out.bstr_text(), u"2.5");
    ASSERT_TRUE(Variant::text(u"42").convert(VT_I4, out));
    EXPECT_EQ(V_I4(out.get()), 42);
    EXPECT_FALSE(Variant::text(u"not a number").convert(VT_I4, out));
    Variant moved = Variant::int32(7);
    Variant target = std::move(moved);
    // A move leaves the source VT_EMPTY, so it frees nothing when it is destroyed.
    EXPECT_EQ(moved.type(), VT_EMPTY);
    EXPECT_EQ(V_I4(target.get()), 7);
}

// A reference-counting probe: counts what ComPtr adds and releases.
struct Probe : IUnknown {
    // Starts at 1 for the stack object itself; Release never deletes, so the count can be read
    // after every step.
    LONG refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
};

TEST(ComPtr, BalancesEveryReference) {
    Probe probe;
    {
        // share adds a reference of its own (1 to 2) rather than adopting the caller's.
        auto a = ComPtr<IUnknown>::share(&probe);
        EXPECT_EQ(probe.refs, 2);
        ComPtr<IUnknown> b = a;
        EXPECT_EQ(probe.refs, 3);
        // A move takes b's reference without AddRef, so the count stays 3 and b is left empty.
        ComPtr<IUnknown> c = std::move(b);
        EXPECT_EQ(probe.refs, 3);
        EXPECT_FALSE(b);
        c = a;  // same object: no change
        EXPECT_EQ(probe.refs, 3);
        c.reset();
        EXPECT_EQ(probe.refs, 2);
    }
    // Leaving the scope releases a's and c's references, back to the probe's own 1.
    EXPECT_EQ(probe.refs, 1);
}

class LateBoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(com_.ok());
        ASSERT_HRESULT_SUCCEEDED(platform::create_dispatch(u"VBScript.RegExp", CLSCTX_INPROC_SERVER, regex_));
    }
    // Declared before regex_, so it is destroyed after it: the object is released while COM is
    // still initialised.
    platform::ComScope com_;
    ComPtr<IDispatch> regex_;
};

TEST_F(LateBoundTest, PutsGetsAndCallsByName) {
    LateBound re(regex_.get());
    Variant pattern = Variant::text(u"^a+b$");
    ASSERT_HRESULT_SUCCEEDED(re.put(u"Pattern", {&pattern}));
    Variant got;
    ASSERT_HRESULT_SUCCEEDED(re.get(u"Pattern", got.put()));
    EXPECT_EQ(got.bstr_text(), u"^a+b$");

    Variant hit = Variant::text(u"aaab"), miss = Variant::text(u"abc");
    Variant result;
    ASSERT_HRESULT_SUCCEEDED(re.call(u"Test", {&hit}, result.put()));
    EXPECT_EQ(V_VT(result.get()), VT_BOOL);
    EXPECT_NE(V_BOOL(result.get()), VARIANT_FALSE);
    ASSERT_HRESULT_SUCCEEDED(re.call(u"Test", {&miss}, result.put()));
    EXPECT_EQ(V_BOOL(result.get()), VARIANT_FALSE);
}

TEST_F(LateBoundTest, FailuresComeWithADescription) {
    LateBound re(regex_.get());
    std::u16string error;
    EXPECT_EQ(re.call(u"NoSuchMember", {}, nullptr, &error), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(error, u"unknown name: NoSuchMember");

    Variant broken = Variant::text(u"(unclosed");
    // The put succeeds; the unclosed group only fails when Test uses the pattern.
    ASSERT_HRESULT_SUCCEEDED(re.put(u"Pattern", {&broken}));
    Variant text = Variant::text(u"x"), result;
    error.clear();
    EXPECT_TRUE(FAILED(re.call(u"Test", {&text}, result.put(), &error)));
    EXPECT_FALSE(error.empty());

    error.clear();
    // A null object fails with E_POINTER before any name lookup.
    EXPECT_EQ(LateBound(nullptr).call(u"Test", {}, nullptr, &error), E_POINTER);
    EXPECT_EQ(error, u"no object");
}

TEST(CreateDispatch, UnknownClassFails) {
    platform::ComScope com;
    ComPtr<IDispatch> object;
    // An unknown class name fails and leaves the pointer empty.
    EXPECT_TRUE(FAILED(platform::create_dispatch(u"Tavro.NoSuchClass.1", CLSCTX_INPROC_SERVER, object)));
    EXPECT_FALSE(object);
}

}  // namespace
