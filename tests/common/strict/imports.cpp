/*
 * Points chosen imports of the running program at replacement functions, after saving each system
 * original through its entry's real pointer. Only the main executable's import table is walked, so
 * each listed name is matched against its imports from the named DLL and other modules keep
 * calling the system directly.
 */
#include "common/strict/imports.h"

#include <windows.h>

#include <cstring>

namespace strict {

void replace_imports(const char* module, const ImportReplacement* list, std::size_t count) {
    HMODULE system = GetModuleHandleA(module);
    // Every real is filled before any slot changes, so a replacement that runs at once already
    // finds its original; a null real later leaves that name's slot untouched.
    for (std::size_t i = 0; i < count; ++i)
        *list[i].real = system ? reinterpret_cast<void*>(GetProcAddress(system, list[i].name)) : nullptr;
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0) return;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), module) != 0) continue;
        // Names come from OriginalFirstThunk when present, because the loader has already
        // overwritten FirstThunk's entries with addresses; both arrays advance together, one entry
        // per import.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk
                                                                                       : d->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // An ordinal import has no name to match, so it is never replaced.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* by_name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            for (std::size_t i = 0; i < count; ++i) {
                if (!*list[i].real || std::strcmp(reinterpret_cast<const char*>(by_name->Name), list[i].name) != 0)
                    continue;
                DWORD was = 0;
                // When the slot cannot be made writable, the search for this slot stops and it
                // keeps the system function.
                if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &was)) break;
                slots->u1.Function = reinterpret_cast<ULONG_PTR>(list[i].ours);
                VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, was, &was);
            }
        }
    }
}

}  // namespace strict
