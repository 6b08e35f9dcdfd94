// A mutual-exclusion lock over one Windows critical section.
#pragma once

#include <memory>

namespace util {

class Lock {
public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    // Waits without limit until the calling thread owns the lock. Ownership
    // counts entries: the owner may enter again and must leave as often.
    void enter();
    void leave();
    // True when the calling thread now owns the lock; false at once when
    // another thread owns it.
    bool try_enter();

private:
    void create();
    struct Section;
    std::unique_ptr<Section> section_;
};

// Enters on construction, leaves on destruction.
class LockGuard {
public:
    explicit LockGuard(Lock& lock) : lock_(lock) { lock_.enter(); }
    ~LockGuard() { lock_.leave(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    Lock& lock_;
};

}  // namespace util
