#include "platform/com.h"

#include <objbase.h>
#include <windows.h>

namespace platform {

namespace {
thread_local int t_depth = 0;
thread_local bool t_initialised = false;  // we own one CoInitializeEx on this thread
}  // namespace

ComScope::ComScope() {
    if (t_depth++ == 0) {
        HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // S_FALSE: already initialised by someone else, still needs a balancing call.
        // RPC_E_CHANGED_MODE: the thread is in another apartment; COM is usable
        // but the initialisation is not ours to undo.
        t_initialised = SUCCEEDED(hr);
        ok_ = SUCCEEDED(hr) || hr == RPC_E_CHANGED_MODE;
    } else {
        ok_ = true;
    }
}

ComScope::~ComScope() {
    if (--t_depth == 0 && t_initialised) {
        t_initialised = false;
        CoUninitialize();
    }
}

int ComScope::depth() { return t_depth; }

}  // namespace platform
