// The end-to-end harness: checks that name their file and line, waits with
// deadlines, the pointer, keys and the screen. Knows nothing of Pigmento.
#ifndef PIGMENTO_HARNESS_HARNESS_H
#define PIGMENTO_HARNESS_HARNESS_H

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <source_location>
#include <string>

// ---- output ---------------------------------------------------------------------

// Standard output and error in binary mode: lines end in a bare newline, as
// the scripts that read them on Linux expect, not in a carriage return too.
void UseBinaryOutput();

// ---- checks -------------------------------------------------------------------

// Where a check stands. Helpers that check take one, defaulted, so that a
// failure names the line of the case that called them, not their own.
using Here = std::source_location;

// Records a failure at the given place and goes on; the case fails at its end.
void FailAt(const Here &where, const char *fmt, ...);
// Records a failure and ends the case: what follows needs what failed.
[[noreturn]] void AbortAt(const Here &where, const char *fmt, ...);
int FailureCount();

// Thrown by AbortAt to end the case; the fixture cleans up as it unwinds.
struct CaseAborted {};

// EXPECT: a failure is recorded and the case goes on (GoogleTest's EXPECT).
// ASSERT: a failure also ends the case (GoogleTest's ASSERT).
#define EXPECT(cond, ...) ((cond) ? (void)0 : FailAt(Here::current(), __VA_ARGS__))
#define ASSERT(cond, ...) ((cond) ? (void)0 : AbortAt(Here::current(), __VA_ARGS__))

// Where the first failure saves a picture of the whole screen (a BMP), if set.
void SetFailureScreenshot(const std::string &path);

// A case's own arguments, given after its name as --NAME NUMBER, where
// TAKES names those the case reads, a space between each, and NUMBER is a
// whole number, 1 or more. Returns what is wrong with them, or "" when
// nothing is; the case then reads them with CaseArg, and only those.
std::string SetCaseArgs(int argc, char **argv, const char *takes);
long CaseArg(const char *name, long fallback);

// ---- waiting -------------------------------------------------------------------

// Keeps the driver's own windows painted.
void Pump();
// Polls done() every 15 ms (SetPollPeriod) until it holds or ms have passed.
bool WaitFor(const std::function<bool()> &done, DWORD ms);
// How often WaitFor looks: 15 ms, or 1 where the wait itself is timed.
void SetPollPeriod(DWORD ms);
DWORD PollPeriod();
// Lets ms pass with the windows kept alive, when what is checked is that
// nothing happens meanwhile.
void Settle(DWORD ms);

// ---- the screen, the pointer and the keyboard ------------------------------------

COLORREF ScreenPixel(POINT pt);
SIZE ScreenSize();   // the desktop window's: the primary monitor
int ScreenDpi();
int MonitorCount();
RECT VirtualScreen();   // every monitor's rectangle together
// The left monitor of the two-monitor layout, as tools/wine-session.sh lays
// it out from each monitor's size (PIGMENTO_E2E_SCREEN, WxH): left of the
// primary, so at x -W..-1.
RECT LeftMonitor();

// Puts the pointer at pt and waits until the system reports it there. This
// Wine can undo a warp for about 100 ms (a late event with the old place),
// and then skips a second warp to the same place, so the pointer is moved
// to a neighbour first and the move is repeated until it holds.
bool MovePointer(POINT pt);

// Real key presses, all down in order, then up in reverse, to the focus.
void Keys(std::initializer_list<WORD> down);

// ---- text ----------------------------------------------------------------------------

std::string Hex(COLORREF cr);   // "RRGGBB", upper case
std::string Dec(unsigned v);    // "007"

#endif
