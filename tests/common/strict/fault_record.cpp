#include "common/strict/fault_record.h"

#include "common/strict/imports.h"
#include "common/strict/last_error.h"

#include <windows.h>
#include <malloc.h>
#include <psapi.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace strict {
namespace {

// What a fault leaves: written by the handler on the faulting thread, with
// no heap (which may be what is broken), no lock and no call into the
// loader (which holds its lock while a thread ends).
struct Fault {
    DWORD code;
    void* address;
    DWORD thread;
    bool in_exit;
};
constexpr int kKept = 16;
constexpr DWORD kHeapCorruption = 0xC0000374;  // STATUS_HEAP_CORRUPTION
Fault g_faults[kKept];
std::atomic<int> g_count{0};
std::atomic<bool> g_main_returned{false};
wchar_t g_exit_file[MAX_PATH + 1];
// Set on a thread once the system has begun to end it (its detach
// callbacks run): a native slot, which the system frees with the thread
// and which no destructor ever reads.
DWORD g_exiting = TLS_OUT_OF_INDEXES;

// The loaded modules, read outside the handlers (refresh_modules) into the
// table the handlers do not use; then that one becomes the handlers'.
struct Module {
    std::uintptr_t base, end;
    char name[64];
};
constexpr int kModules = 256;
Module g_modules[2][kModules];
int g_module_count[2];
std::atomic<int> g_active{0};

bool is_fault(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
        case EXCEPTION_IN_PAGE_ERROR:
        case EXCEPTION_ILLEGAL_INSTRUCTION:
        case EXCEPTION_PRIV_INSTRUCTION:
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_STACK_OVERFLOW:
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
        case EXCEPTION_DATATYPE_MISALIGNMENT:
        case kHeapCorruption:
            return true;
        default:
            return false;
    }
}

// The handlers' own small writer: no C runtime (its locks may be held by
// the thread that faulted), no heap.
struct Line {
    char text[512];
    int used = 0;
    Line& operator<<(const char* s) {
        while (*s && used < static_cast<int>(sizeof text) - 1) text[used++] = *s++;
        text[used] = '\0';
        return *this;
    }
    Line& hex(unsigned long long v) {
        char digits[19] = "0x";
        int n = 2;
        char rev[16];
        int k = 0;
        do {
            rev[k++] = "0123456789abcdef"[v & 15];
            v >>= 4;
        } while (v && k < 16);
        while (k) digits[n++] = rev[--k];
        digits[n] = '\0';
        return *this << digits;
    }
};

void put(const Line& line) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.text, static_cast<DWORD>(line.used), &written, nullptr);
}

// "module+0xoffset" from the table, or the bare address.
void describe_place(Line& line, void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    const int table = g_active.load(std::memory_order_acquire);
    for (int i = 0; i < g_module_count[table]; ++i) {
        const Module& m = g_modules[table][i];
        if (at >= m.base && at < m.end) {
            line << m.name << "+";
            line.hex(at - m.base);
            return;
        }
    }
    line.hex(at);
}

void describe(Line& line, const Fault& f, const EXCEPTION_RECORD* r) {
    if (f.code == EXCEPTION_ACCESS_VIOLATION && r && r->NumberParameters >= 2) {
        const ULONG_PTR how = r->ExceptionInformation[0];
        line << "access violation " << (how == 0 ? "reading " : how == 8 ? "executing " : "writing ");
        line.hex(r->ExceptionInformation[1]);
    } else if (f.code == EXCEPTION_ACCESS_VIOLATION) {
        line << "access violation";
    } else if (f.code == kHeapCorruption) {
        line << "heap corruption (a block freed that the heap does not hold)";
    } else {
        line << "fault ";
        line.hex(f.code);
    }
    line << " at ";
    describe_place(line, f.address);
    line << (f.in_exit ? " in the exit of thread " : " on thread ");
    line.hex(f.thread);
}

void write_exit_file(const char* text, DWORD size) {
    if (!g_exit_file[0]) return;
    HANDLE f = CreateFileW(g_exit_file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(f, text, size, &written, nullptr);
    CloseHandle(f);
}

// The program ends here, failed, as Windows would have ended it.
[[noreturn]] void end_program(const char* why) {
    Line line;
    put(line << "STRICT CHECK FAILED: " << why << "; the program ends (exit code 3)\n");
    if (g_main_returned.load())
        write_exit_file("3\nreturned\n", 11);
    else
        write_exit_file("3\n", 2);
    TerminateProcess(GetCurrentProcess(), 3);
    for (;;) Sleep(INFINITE);
}

Fault record(const EXCEPTION_RECORD* r, bool in_exit) {
    const Fault f{r->ExceptionCode, r->ExceptionAddress, GetCurrentThreadId(), in_exit};
    const int n = g_count.fetch_add(1);
    if (n < kKept) g_faults[n] = f;
    return f;
}

// Nothing handled the fault: Windows ends the program, and so does this.
LONG WINAPI on_unhandled(EXCEPTION_POINTERS* e) {
    const Fault f = record(e->ExceptionRecord, false);
    Line line;
    line << "\nSTRICT CHECK: ";
    describe(line, f, e->ExceptionRecord);
    put(line << ", and nothing handles it\n");
    end_program("a fault nothing handles");
}

// Wine's loader swallows a fault raised while a thread ends (in a
// thread-local's destructor, say): the first sight of it there is the only
// one. A fault code handles on purpose in a thread's exit would be counted
// too; none of this project's does.
LONG CALLBACK on_exception(EXCEPTION_POINTERS* e) {
    const KeptLastError keep;  // TlsGetValue clears it
    if (g_exiting == TLS_OUT_OF_INDEXES || TlsGetValue(g_exiting) == nullptr) return EXCEPTION_CONTINUE_SEARCH;
    if (!is_fault(e->ExceptionRecord->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
    const Fault f = record(e->ExceptionRecord, true);
    Line line;
    line << "\nSTRICT CHECK: ";
    describe(line, f, e->ExceptionRecord);
    put(line << " (Wine goes on; Windows would end the program)\n");
    if (g_main_returned.load()) end_program("a fault after main had returned");
    return EXCEPTION_CONTINUE_SEARCH;
}

// Called by the system for every thread of the program as it ends (and for
// the process), before the callbacks that run thread-locals' destructors:
// from here on a fault is one of the thread's exit.
void NTAPI on_thread_event(PVOID, DWORD reason, PVOID) {
    const KeptLastError keep;
    if ((reason == DLL_THREAD_DETACH || reason == DLL_PROCESS_DETACH) && g_exiting != TLS_OUT_OF_INDEXES)
        TlsSetValue(g_exiting, reinterpret_cast<void*>(1));
}

// Frees the heap refuses. 64-bit Windows ends the program at a free of a
// block the heap does not hold as allocated (0xC0000374): freed already,
// never the heap's (a stack address), or written past its end. Wine's heap
// carries on; with its checks on it says so on standard error, except for
// a block written past its end, which it frees without a look. So each
// free of the program's own is checked here first.
HANDLE g_crt_heap = nullptr;
void(__cdecl* real_free)(void*);
void*(__cdecl* real_realloc)(void*, size_t);
BOOL(WINAPI* real_heap_free)(HANDLE, DWORD, void*);
void*(WINAPI* real_heap_realloc)(HANDLE, DWORD, void*, SIZE_T);

void refused_free(const char* call, void* block, void* caller) {
    const Fault f{kHeapCorruption, caller, GetCurrentThreadId(), false};
    const int n = g_count.fetch_add(1);
    if (n < kKept) g_faults[n] = f;
    Line line;
    line << "\nSTRICT CHECK: " << call << " of ";
    line.hex(reinterpret_cast<std::uintptr_t>(block));
    line << " at ";
    describe_place(line, caller);
    line << " on thread ";
    line.hex(f.thread);
    put(line << ": the heap holds no such block (freed already, never the heap's, or written past its end); "
                "64-bit Windows ends the program here (0xc0000374)\n");
    if (g_main_returned.load()) end_program("a free the heap refused, after main had returned");
}

// Wine's HeapValidate passes a block freed a moment ago (its heap keeps it
// aside, filled, before reusing it); its size is then refused.
bool held(HANDLE heap, void* block) {
    return block == nullptr || (HeapValidate(heap, 0, block) && HeapSize(heap, 0, block) != static_cast<SIZE_T>(-1));
}

// The check asks the heap first; the call itself then sets what it sets.
void check_held(HANDLE heap, void* block, const char* call, void* caller) {
    const KeptLastError keep;
    if (!held(heap, block)) refused_free(call, block, caller);
}

void __cdecl checked_free(void* block) {
    check_held(g_crt_heap, block, "free", __builtin_return_address(0));
    real_free(block);
}

void* __cdecl checked_realloc(void* block, size_t size) {
    check_held(g_crt_heap, block, "realloc", __builtin_return_address(0));
    return real_realloc(block, size);
}

BOOL WINAPI checked_heap_free(HANDLE heap, DWORD flags, void* block) {
    check_held(heap, block, "HeapFree", __builtin_return_address(0));
    return real_heap_free(heap, flags, block);
}

void* WINAPI checked_heap_realloc(HANDLE heap, DWORD flags, void* block, SIZE_T size) {
    check_held(heap, block, "HeapReAlloc", __builtin_return_address(0));
    return real_heap_realloc(heap, flags, block, size);
}

}  // namespace

void watch_frees() {
    char debug[512] = "";
    const DWORD n = GetEnvironmentVariableA("WINEDEBUG", debug, sizeof debug);
    if (n == 0 || n >= sizeof debug || !std::strstr(debug, "heap")) return;
    g_crt_heap = reinterpret_cast<HANDLE>(_get_heap_handle());
    static const ImportReplacement crt[] = {
        {"free", reinterpret_cast<void*>(checked_free), reinterpret_cast<void**>(&real_free)},
        {"realloc", reinterpret_cast<void*>(checked_realloc), reinterpret_cast<void**>(&real_realloc)},
    };
    static const ImportReplacement kernel[] = {
        {"HeapFree", reinterpret_cast<void*>(checked_heap_free), reinterpret_cast<void**>(&real_heap_free)},
        {"HeapReAlloc", reinterpret_cast<void*>(checked_heap_realloc), reinterpret_cast<void**>(&real_heap_realloc)},
    };
    replace_imports("msvcrt.dll", crt, std::size(crt));
    replace_imports("kernel32.dll", kernel, std::size(kernel));
}

void refresh_modules() {
    const int spare = 1 - g_active.load();
    HMODULE handles[kModules];
    DWORD needed = 0;
    int n = 0;
    if (EnumProcessModules(GetCurrentProcess(), handles, sizeof handles, &needed)) {
        const int count = static_cast<int>(needed / sizeof(HMODULE));
        for (int i = 0; i < count && i < kModules; ++i) {
            MODULEINFO info{};
            Module& m = g_modules[spare][n];
            if (!GetModuleInformation(GetCurrentProcess(), handles[i], &info, sizeof info) ||
                GetModuleBaseNameA(GetCurrentProcess(), handles[i], m.name, sizeof m.name) == 0)
                continue;
            m.base = reinterpret_cast<std::uintptr_t>(info.lpBaseOfDll);
            m.end = m.base + info.SizeOfImage;
            ++n;
        }
    }
    g_module_count[spare] = n;
    g_active.store(spare, std::memory_order_release);
}

void install(const std::string& exit_file) {
    if (!exit_file.empty()) MultiByteToWideChar(CP_ACP, 0, exit_file.c_str(), -1, g_exit_file, MAX_PATH);
    refresh_modules();
    g_exiting = TlsAlloc();
    AddVectoredExceptionHandler(1, on_exception);
    SetUnhandledExceptionFilter(on_unhandled);
}

bool faulted() { return g_count.load() > 0; }

void main_returned() { g_main_returned.store(true); }

bool passes() {
    bool ok = true;
    const int n = g_count.load();
    if (n > 0) {
        refresh_modules();
        std::fprintf(stderr, "\nSTRICT CHECK FAILED: %d fault(s) in this program (Windows would have ended it):\n", n);
        for (int i = 0; i < n && i < kKept; ++i) {
            Line line;
            line << "  ";
            describe(line, g_faults[i], nullptr);
            std::fprintf(stderr, "%s\n", line.text);
        }
        ok = false;
    }
    // Every heap this program's own code allocates from: the process heap
    // and the C runtime's (malloc, new).
    const HANDLE heaps[] = {GetProcessHeap(), reinterpret_cast<HANDLE>(_get_heap_handle())};
    for (HANDLE heap : heaps) {
        if (heap && !HeapValidate(heap, 0, nullptr)) {
            std::fprintf(stderr, "\nSTRICT CHECK FAILED: the heap 0x%p fails HeapValidate (a block written after "
                                 "it was freed or past its end)\n", heap);
            ok = false;
        }
    }
    std::fflush(stderr);
    return ok;
}

}  // namespace strict

// The exit watch runs first among the program's thread callbacks (the
// system calls them in the order of their sections' names; the C runtime's
// are .CRT$XLC and later).
extern "C" {
__attribute__((section(".CRT$XLB"), used)) PIMAGE_TLS_CALLBACK tavro_strict_exit_watch = strict::on_thread_event;
}
