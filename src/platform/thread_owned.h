// An object each thread makes for itself when it first asks, reached by that
// thread alone and deleted as the thread ends.
//
// It is not a C++ thread_local: this toolchain's thread-locals are emulated,
// and a thread's emulated storage can be freed before the destructors of the
// objects in it run, which then read freed memory in the thread's exit. Here
// the thread's pointer sits in a fiber-local slot whose callback the system
// calls with the pointer itself at the thread's end (FlsAlloc), so nothing
// freed is ever read. The main thread's object lives until the process
// ends: the objects made before main, destroyed after it returns, still find
// it. A thread that never asks makes nothing.
//
// The slot is taken at the first use and never given back (a freed slot
// would run the callbacks of every thread at once).
//
// What it does not promise: the object is deleted by the system's end of
// the thread, after the C runtime has ended what it keeps for the thread.
// On a std::thread the runtime's thread-locals (every C++ thread_local)
// are destroyed and reset before that: the object's destructor must not
// read one, as it would find a fresh value (or make a new copy that
// nothing frees). It may use only what the object itself holds.
#pragma once

#include <windows.h>

namespace platform {

template <class T>
class ThreadOwned {
public:
    ThreadOwned() = delete;

    // The calling thread's object; null before it made one, and from the
    // moment its end deletes it.
    static T* find() {
        const DWORD s = slot();
        return s == FLS_OUT_OF_INDEXES ? fallback_ : static_cast<T*>(FlsGetValue(s));
    }
    // The calling thread's object, made now when it has none.
    static T& get() {
        if (T* t = find()) return *t;
        T* t = new T();
        const DWORD s = slot();
        if (s == FLS_OUT_OF_INDEXES) {
            // The system gave no slot (never seen: a process has more than a
            // hundred): the thread keeps its object for good.
            fallback_ = t;
        } else {
            FlsSetValue(s, t);
        }
        return *t;
    }

private:
    static DWORD slot() {
        static const DWORD s = FlsAlloc(&ThreadOwned::release);
        return s;
    }
    // At the thread's end. What the object's destructor does finds no
    // object any more rather than the one being deleted.
    static void WINAPI release(void* object) {
        FlsSetValue(slot(), nullptr);
        delete static_cast<T*>(object);
    }

    static inline thread_local T* fallback_ = nullptr;
};

}  // namespace platform
