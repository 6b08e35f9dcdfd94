// The checks' own work inside a call of the program's (a handler that
// looks at a fault the program handles itself, the note a watched call
// takes) leaves the thread's last error as it found it: the program may
// read it next, and under the checks it must read what the system left.
#pragma once

#include <windows.h>

namespace strict {

class KeptLastError {
public:
    KeptLastError() : error_(GetLastError()) {}
    ~KeptLastError() { SetLastError(error_); }
    KeptLastError(const KeptLastError&) = delete;
    KeptLastError& operator=(const KeptLastError&) = delete;

private:
    DWORD error_;
};

}  // namespace strict
