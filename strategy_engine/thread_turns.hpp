// Turns for other threads in the engine's long loops. Bytecode lets a thread
// that waits for the interpreter lock in about every sys.getswitchinterval(),
// but a loop of the engine whose calls are all C-level (an estimate on the
// reference host's wheel, a busy wait on C-level host calls) would hold the
// lock for its whole run and freeze, say, the host's GUI thread. Such a loop
// takes a step() per pass: now and then it runs the signal handlers, as the
// interpreter's loop would, and when this thread has held the lock long
// enough it lets go of it for a moment, so a waiting thread takes its turn.
//
// Letting go only helps a waiting thread once it has asked for the lock: it
// asks after waiting one switch interval without a switch, and every release
// before that wakes it without handing the lock over and starts its wait
// afresh. So the lock is let go after two intervals, by which time a waiting
// thread has asked and takes it; a release then costs nothing when no thread
// waits, and nothing the loop holds is touched meanwhile (name caches see
// another thread's changes through their dict watcher, name_cache.hpp).
#pragma once

#include "py_ref.hpp"

#include <cstdint>

namespace tg {

namespace detail {
extern std::uint32_t steps;  // process-wide (module_frame.hpp), counted under the lock
bool take_turn();
// Run once at load, before any loop: keeps the interpreter's own sys.getswitchinterval.
bool keep_switch_interval();
}  // namespace detail

// One pass of a loop that may run no bytecode, cheap enough for every spin:
// every 256th pass looks at the signals and the clock. False with the
// exception of a signal handler set.
inline bool step() { return (++detail::steps & 0xFF) != 0 || detail::take_turn(); }

// The same at every pass, for loops whose passes call the host anyway (the
// live session's busy waits).
inline bool pass_turn() { return detail::take_turn(); }

}  // namespace tg
