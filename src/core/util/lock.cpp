/*
 * Backs Lock with a heap-held critical section: the constructor creates and initialises it, the
 * destructor deletes it when present, and enter, leave and try_enter pass straight to it.
 */
#include "core/util/lock.h"

#include <windows.h>

namespace util {

struct Lock::Section {
    CRITICAL_SECTION cs;
};

Lock::Lock() { create(); }

void Lock::create() {
    section_ = std::make_unique<Section>();
    InitializeCriticalSection(&section_->cs);
}

Lock::~Lock() {
    if (section_) DeleteCriticalSection(&section_->cs);
}

void Lock::enter() { EnterCriticalSection(&section_->cs); }
void Lock::leave() { LeaveCriticalSection(&section_->cs); }
bool Lock::try_enter() { return TryEnterCriticalSection(&section_->cs) != FALSE; }

}  // namespace util
