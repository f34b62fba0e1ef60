#pragma once

// The process of a program that runs for weeks: its allocator, its resident memory, and the
// arguments it restarts itself with after the memory watchdog.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace common {

// The allocator set up for a process that runs for weeks while threads come and go (each file's
// encoder feed, each reopened station): few arenas, and large buffers given back when freed
// rather than kept. Without it the freed memory stays spread over up to 8 arenas per core and
// the resident memory creeps up for days. Call first thing in main(), before any thread starts.
void prepareAllocator();

// The limit of open files raised to the most this process may have (its hard limit): each
// station holds a connection and a file, an encoded one also its encoder's pipes, so a recorder
// of a few hundred stations soon passes the usual soft limit of 1024, and stations would fail
// to open. Empty when the limit cannot be read or set.
struct OpenFileLimit {
    std::uint64_t before = 0;
    std::uint64_t now = 0;
};
std::optional<OpenFileLimit> raiseOpenFileLimit();

// Returns the free pages of the process's heap to the system (after each rotation of all
// stations: the files' cut frees sound buffers of many sizes).
void returnFreeMemory();

// Resident memory of this process in KiB (the working set), empty when it cannot be read.
std::optional<std::int64_t> residentMemoryKiB();

// The arguments of the restart after the memory watchdog: the same ones plus "S" (once).
QStringList restartArguments(const QStringList& arguments);

// The recorder's sParametroInicial: "S" only when the arguments (without the program) are
// exactly the single "S"; "N" otherwise.
QString ParametroInicial(const QStringList& arguments);

} // namespace common
