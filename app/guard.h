// The stack protector's guard value.
#ifndef PIGMENTO_GUARD_H
#define PIGMENTO_GUARD_H

#include <cstdint>

// A function that sets the guard must not itself be checked against it.
#if defined(__GNUC__) || defined(__clang__)
#define GUARD_UNPROTECTED __attribute__((no_stack_protector))
#else
#define GUARD_UNPROTECTED
#endif

// A guard value that differs from process to process and is never zero.
std::uintptr_t StackGuardSeed();

#endif
