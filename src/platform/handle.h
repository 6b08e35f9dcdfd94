// Owning wrappers for the system's handles: one template, one small traits
// type per kind of handle (kernel objects, registry keys, WinInet handles).
//
// An owner closes its handle exactly once, when it goes out of scope, is
// reset or is assigned another one; it moves, never copies. `get()` lends
// the handle, `release()` gives it away, `put()` hands the address to a
// call that fills it in.
//
// Only the system's handle types are needed here (platform/win_types.h), so
// a logic header can hold an owner without including <windows.h>.
#pragma once

#include <cstdint>
#include <utility>

#include "platform/win_types.h"

namespace platform {

template <class Traits>
class UniqueHandle {
public:
    using value_type = typename Traits::type;

    UniqueHandle() = default;
    explicit UniqueHandle(value_type h) : h_(h) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : h_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    value_type get() const { return h_; }
    bool valid() const { return Traits::valid(h_); }
    explicit operator bool() const { return valid(); }

    // Closes the handle held (if any) and takes `h`.
    void reset(value_type h = Traits::empty()) {
        value_type old = std::exchange(h_, h);
        if (Traits::valid(old) && old != h) Traits::close(old);
    }
    // Gives the handle away; the owner is empty afterwards.
    value_type release() { return std::exchange(h_, Traits::empty()); }
    // Empties the owner and gives the address of its handle to a call that
    // fills it in (CreatePipe, RegOpenKeyExW, ...).
    value_type* put() {
        reset();
        return &h_;
    }

private:
    value_type h_ = Traits::empty();
};

// Kernel objects. Both null and INVALID_HANDLE_VALUE count as no handle:
// the system returns one or the other depending on the call.
struct KernelHandleTraits {
    using type = HANDLE;
    static constexpr type empty() { return nullptr; }
    // INVALID_HANDLE_VALUE is the all-ones pointer.
    static bool valid(type h) { return h != nullptr && reinterpret_cast<intptr_t>(h) != -1; }
    static void close(type h);  // CloseHandle
};
using Handle = UniqueHandle<KernelHandleTraits>;

struct RegistryKeyTraits {
    using type = HKEY;
    static constexpr type empty() { return nullptr; }
    // The predefined roots (HKEY_LOCAL_MACHINE, ...) are never closed.
    static bool valid(type h) {
        // HKEY_CLASSES_ROOT and the other roots are the sign-extended
        // values 0x80000000 to 0x800000FF.
        const intptr_t v = reinterpret_cast<intptr_t>(h);
        const bool predefined = v >= static_cast<int32_t>(0x80000000) && v <= static_cast<int32_t>(0x800000FF);
        return h != nullptr && !predefined;
    }
    static void close(type h);  // RegCloseKey
};
using RegistryKey = UniqueHandle<RegistryKeyTraits>;

}  // namespace platform
