#pragma once
// The stacks of a tool's threads: each switch's session and each connection's
// reader run on a thread of their own, and none of them needs much stack.

#include <cstddef>

namespace PlugboardSession {

/// The stack of every thread a tool starts after UseSessionThreadStacks.
/// Every test passes under AddressSanitizer with a quarter of it.
inline constexpr std::size_t cSessionThreadStack = 256 * 1024;

/// Makes cSessionThreadStack the stack of every thread this process starts
/// from now on, instead of the system's default (8 MiB). glibc keeps the
/// stacks of ended threads for reuse up to 40 MiB in all: five of the default
/// ones, so a command for 64 switches (128 threads) mapped a new stack for
/// nearly every thread and unmapped it at its end, each time with a TLB
/// flush on every core. Call at the start of main, before any thread; false
/// when the system refuses (the default then stays, which only costs time).
bool UseSessionThreadStacks();

}  // namespace PlugboardSession
