// The few Windows types and calling conventions that logic headers name,
// declared exactly as <windows.h> declares them: a header can speak of a
// handle, a window or a thread routine without pulling in all of Windows.
// Including <windows.h> before or after this header is fine (identical
// redeclarations); a source file that calls Windows includes it itself.
#pragma once

#ifndef WINAPI
#define WINAPI __stdcall
#endif
#ifndef CALLBACK
#define CALLBACK __stdcall
#endif

typedef void* HANDLE;
typedef unsigned long DWORD;

struct HWND__;
typedef struct HWND__* HWND;
struct HKEY__;
typedef struct HKEY__* HKEY;
struct HINSTANCE__;
typedef struct HINSTANCE__* HINSTANCE;
