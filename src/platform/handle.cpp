/*
 * Closing kernel handles and registry keys, so handle.h needs no <windows.h>.
 */
#include "platform/handle.h"

#include <windows.h>

namespace platform {

void KernelHandleTraits::close(type h) { CloseHandle(h); }
void RegistryKeyTraits::close(type h) { RegCloseKey(h); }

}  // namespace platform
