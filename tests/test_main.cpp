// The main of every test program. Besides running the tests it records the
// exit code in the file named by TAVRO_TEST_EXIT_FILE, when that is set:
// under Wine on a loaded machine the wineserver may kill a process whose
// tear-down is slow after its last thread has left, and the script that
// runs the program (scripts/winerun) then takes the code from this file
// instead of reporting a test program that passed as killed.
//
// The verdict is written as soon as the last test has ended, before the
// summary is printed, and again at the end of main with the final code: a
// kill that lands anywhere after the tests (seen once, right after the
// summary) must not turn a known verdict into a failure. The second record
// also says that main has returned: a process that is still there long
// after that is stuck in Wine's tear-down, and the script ends it.
//
// It also makes every Windows test program as strict as Windows: Wine
// carries on after an access violation inside a thread's exit (it swallows
// it, and a lock the thread held stays held), and its heap checks are off.
// A vectored handler records every fault anywhere in the program, a
// worker's exit included, and says at once where and on which thread; the
// program then fails at its end, and the process heap and the C runtime's
// heap must pass HeapValidate there too. A fault after main has returned
// (a static or thread-local destructor) ends the process with code 3.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <malloc.h>
#include <windows.h>
#endif

namespace {

// Read once and removed from the environment, so that the test programs'
// own child processes (workers started from the same program) never write it.
std::string take_exit_file() {
    const char* value = std::getenv("TAVRO_TEST_EXIT_FILE");
    std::string path = value ? value : "";
#ifdef _WIN32
    SetEnvironmentVariableA("TAVRO_TEST_EXIT_FILE", nullptr);
    _putenv("TAVRO_TEST_EXIT_FILE=");
#else
    unsetenv("TAVRO_TEST_EXIT_FILE");
#endif
    return path;
}

// `returned` adds the line that says main has returned.
void record_exit_code(const std::string& path, int code, bool returned = false) {
    if (path.empty()) return;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {  // plain \n lines for the script
        std::fprintf(f, returned ? "%d\nreturned\n" : "%d\n", code);
        std::fclose(f);
    }
}

#ifdef _WIN32
namespace strict {

// What a fault leaves: written by the handler on the faulting thread,
// without the heap (which may be what is broken) or any lock.
struct Fault {
    DWORD code;
    void* address;
    DWORD thread;
};
constexpr int kKept = 16;
Fault g_faults[kKept];
std::atomic<int> g_count{0};
std::atomic<bool> g_main_returned{false};
wchar_t g_exit_file[MAX_PATH + 1];

bool is_fault(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
        case EXCEPTION_IN_PAGE_ERROR:
        case EXCEPTION_ILLEGAL_INSTRUCTION:
        case EXCEPTION_PRIV_INSTRUCTION:
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_STACK_OVERFLOW:
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
        case 0xC0000374:  // STATUS_HEAP_CORRUPTION
        case 0xC0000409:  // STATUS_STACK_BUFFER_OVERRUN (a fast fail)
            return true;
        default:
            return false;
    }
}

// The handler's own small writer: no C runtime (its locks may be held by
// the thread that faulted), no heap.
struct Line {
    char text[MAX_PATH + 256];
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

// "module+0xoffset" for an address, or the bare address.
void describe_place(Line& line, void* address) {
    HMODULE module = nullptr;
    char path[MAX_PATH] = "";
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(address), &module) &&
        GetModuleFileNameA(module, path, MAX_PATH) > 0) {
        const char* name = path;
        for (const char* c = path; *c; ++c)
            if (*c == '\\' || *c == '/') name = c + 1;
        line << name << "+";
        line.hex(static_cast<unsigned long long>(static_cast<char*>(address) - reinterpret_cast<char*>(module)));
        return;
    }
    line.hex(reinterpret_cast<unsigned long long>(address));
}

void describe(Line& line, DWORD code, void* address, DWORD thread, const EXCEPTION_RECORD* r) {
    if (code == EXCEPTION_ACCESS_VIOLATION && r && r->NumberParameters >= 2) {
        const ULONG_PTR how = r->ExceptionInformation[0];
        line << "access violation " << (how == 0 ? "reading " : how == 8 ? "executing " : "writing ");
        line.hex(r->ExceptionInformation[1]);
    } else {
        line << "fault ";
        line.hex(code);
    }
    line << " at ";
    describe_place(line, address);
    line << " on thread ";
    line.hex(thread);
}

LONG CALLBACK on_exception(EXCEPTION_POINTERS* e) {
    const EXCEPTION_RECORD* r = e->ExceptionRecord;
    if (!is_fault(r->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
    const int n = g_count.fetch_add(1);
    if (n < kKept) g_faults[n] = {r->ExceptionCode, r->ExceptionAddress, GetCurrentThreadId()};
    Line line;
    line << "\nSTRICT CHECK: ";
    describe(line, r->ExceptionCode, r->ExceptionAddress, GetCurrentThreadId(), r);
    line << "\n";
    put(line);
    if (g_main_returned.load()) {
        // After main nothing else will judge the program: it fails here,
        // whatever Wine would have made of the fault.
        Line after;
        put(after << "STRICT CHECK: the fault came after main had returned; the program fails (exit code 3)\n");
        if (g_exit_file[0]) {
            HANDLE f = CreateFileW(g_exit_file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            if (f != INVALID_HANDLE_VALUE) {
                DWORD written = 0;
                WriteFile(f, "3\nreturned\n", 11, &written, nullptr);
                CloseHandle(f);
            }
        }
        TerminateProcess(GetCurrentProcess(), 3);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

void install(const std::string& exit_file) {
    if (!exit_file.empty()) MultiByteToWideChar(CP_ACP, 0, exit_file.c_str(), -1, g_exit_file, MAX_PATH);
    AddVectoredExceptionHandler(1, on_exception);
}

bool faulted() { return g_count.load() > 0; }

// The program's verdict at its end: false after any fault, or when a heap
// fails its validation. Says why.
bool passes() {
    bool ok = true;
    const int n = g_count.load();
    if (n > 0) {
        std::fprintf(stderr, "\nSTRICT CHECK FAILED: %d fault(s) in this program (Windows would have ended it):\n", n);
        for (int i = 0; i < n && i < kKept; ++i) {
            Line line;
            line << "  ";
            describe(line, g_faults[i].code, g_faults[i].address, g_faults[i].thread, nullptr);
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
#endif

// Appended after the printer, so its end-of-run call comes before the
// printer's summary (gtest calls end events in reverse order).
class VerdictRecorder : public testing::EmptyTestEventListener {
public:
    explicit VerdictRecorder(std::string path) : path_(std::move(path)) {}
    void OnTestIterationEnd(const testing::UnitTest& unit_test, int) override {
        bool passed = unit_test.Passed();
#ifdef _WIN32
        passed = passed && !strict::faulted();
#endif
        record_exit_code(path_, passed ? 0 : 1);
    }

private:
    std::string path_;
};

}  // namespace

int main(int argc, char** argv) {
    const std::string exit_file = take_exit_file();
#ifdef _WIN32
    strict::install(exit_file);
#endif
    testing::InitGoogleTest(&argc, argv);
    if (!exit_file.empty()) testing::UnitTest::GetInstance()->listeners().Append(new VerdictRecorder(exit_file));
    int code = RUN_ALL_TESTS();
    std::fflush(stdout);
#ifdef _WIN32
    if (!strict::passes() && code == 0) code = 1;
    strict::g_main_returned.store(true);
#endif
    std::fflush(stderr);
    record_exit_code(exit_file, code, true);
    return code;
}
