// A stand-in for the few Win32 types, constants and calls that Pigmento's
// own sources use, so that they compile and run natively on the test host.
// Written from what the program needs; the calls are answered by
// winstub.cpp, which records them and lets a test script their results.
#ifndef PIGMENTO_STUB_WINDOWS_H
#define PIGMENTO_STUB_WINDOWS_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK

typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef unsigned int UINT;
typedef std::int32_t LONG;
typedef std::uint32_t DWORD;
typedef DWORD COLORREF;
typedef std::intptr_t INT_PTR;
typedef std::intptr_t LONG_PTR;
typedef std::uintptr_t UINT_PTR;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef char *LPSTR;
typedef const char *LPCSTR;

struct HWND__;      typedef HWND__ *HWND;
struct HDC__;       typedef HDC__ *HDC;
struct HBRUSH__;    typedef HBRUSH__ *HBRUSH;
struct HINSTANCE__; typedef HINSTANCE__ *HINSTANCE;
typedef void *HGDIOBJ;
typedef void *HANDLE;

struct RECT { LONG left, top, right, bottom; };
struct FILETIME { DWORD dwLowDateTime, dwHighDateTime; };
union LARGE_INTEGER { std::int64_t QuadPart; };
struct POINT { LONG x, y; };

typedef HINSTANCE HMODULE;
typedef INT_PTR (CALLBACK *DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef INT_PTR (WINAPI *FARPROC)();
typedef void (CALLBACK *TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

#define TRUE  1
#define FALSE 0
#define IDOK  1
#define IDCANCEL 2

#define WM_DESTROY        0x0002
#define WM_CLOSE          0x0010
#define WM_INITDIALOG     0x0110
#define WM_COMMAND        0x0111
#define WM_TIMER          0x0113
#define WM_CTLCOLORSTATIC 0x0138

#define SWP_NOSIZE   0x0001
#define SWP_NOZORDER 0x0004

#define CLR_INVALID 0xFFFFFFFF

#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800

#define LOWORD(l) (static_cast<WORD>(static_cast<UINT_PTR>(l) & 0xFFFF))
#define RGB(r, g, b) (static_cast<COLORREF>((r) | ((g) << 8) | ((b) << 16)))
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<UINT_PTR>(static_cast<WORD>(i))))

// USER32
INT_PTR WINAPI DialogBoxParamA(HINSTANCE, LPCSTR, HWND, DLGPROC, LPARAM);
BOOL WINAPI EndDialog(HWND, INT_PTR);
BOOL WINAPI GetWindowRect(HWND, RECT *);
HWND WINAPI GetDesktopWindow();
BOOL WINAPI SetWindowPos(HWND, HWND, int, int, int, int, UINT);
UINT_PTR WINAPI SetTimer(HWND, UINT_PTR, UINT, TIMERPROC);
BOOL WINAPI KillTimer(HWND, UINT_PTR);
BOOL WINAPI GetCursorPos(POINT *);
HDC WINAPI GetWindowDC(HWND);
int WINAPI ReleaseDC(HWND, HDC);
HWND WINAPI GetDlgItem(HWND, int);
BOOL WINAPI SetDlgItemTextA(HWND, int, LPCSTR);

// msvcrt (Windows declares it in stdio.h). As there, a text that does not
// fit is cut at the count without a terminating zero, and the result is -1.
int _vsnprintf(char *buffer, std::size_t count, const char *format, va_list ap);

// KERNEL32: answered from the host process itself (the time, its ids and
// clocks), so that what is seeded from them differs between processes as
// it does on Windows.
void WINAPI GetSystemTimeAsFileTime(FILETIME *);
BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER *);
DWORD WINAPI GetCurrentProcessId();
DWORD WINAPI GetCurrentThreadId();
DWORD WINAPI GetTickCount();
// And the loader, scripted: comdlg32.dll and its ChooseColorA, or failures.
HMODULE WINAPI LoadLibraryExA(LPCSTR, HANDLE, DWORD);
HMODULE WINAPI LoadLibraryA(LPCSTR);
FARPROC WINAPI GetProcAddress(HMODULE, LPCSTR);
BOOL WINAPI FreeLibrary(HMODULE);

// GDI32
COLORREF WINAPI GetPixel(HDC, int, int);
HBRUSH WINAPI CreateSolidBrush(COLORREF);
BOOL WINAPI DeleteObject(HGDIOBJ);
COLORREF WINAPI SetBkColor(HDC, COLORREF);

#endif
