// Per-thread COM initialisation.
//
// Every object that needs COM holds a ComScope for its lifetime. The first
// scope on a thread calls CoInitializeEx (single-threaded apartment); the
// last one to end on that thread calls CoUninitialize. Scopes therefore
// nest freely and no object can uninitialise COM under another one.
#pragma once

namespace platform {

class ComScope {
public:
    ComScope();
    ~ComScope();
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

    // True when COM is usable on this thread.
    bool ok() const { return ok_; }

    // Number of live scopes on the calling thread (for tests).
    static int depth();

private:
    bool ok_ = false;
};

}  // namespace platform
