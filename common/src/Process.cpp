/*
 * Process-wide helpers. They tune and trim the glibc allocator, raise the soft open-file limit to
 * the hard limit, and read the resident memory size from /proc. They also handle the lone "S"
 * argument carried across restarts. The allocator functions do nothing when not built against
 * glibc.
 */
#include "common/Process.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <sys/resource.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace common {

void prepareAllocator() {
#ifdef __GLIBC__
    // Caps malloc at two arenas, which limits how much freed memory separate threads can keep in
    // arenas of their own.
    mallopt(M_ARENA_MAX, 2);
    // Fixed thresholds: glibc otherwise raises them each time a large buffer is freed, after
    // which such buffers come from the arenas and their memory stays there.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
#endif
}

// Returns the soft limit before and after the change, or nullopt when it can't be read or set.
// When the soft limit already equals the hard limit, nothing is changed and both values are the
// current limit.
std::optional<OpenFileLimit> raiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return std::nullopt;
    }
    const OpenFileLimit before{limit.rlim_cur, limit.rlim_cur};
    if (limit.rlim_cur == limit.rlim_max) {
        return before;
    }
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return std::nullopt;
    }
    return OpenFileLimit{before.before, limit.rlim_cur};
}

void returnFreeMemory() {
#ifdef __GLIBC__
    // Asks glibc to hand free heap memory back to the system, keeping no extra padding at the top
    // of the heap.
    malloc_trim(0);
#endif
}

std::optional<std::int64_t> residentMemoryKiB() {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // Files of /proc report no size: read them whole.
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.startsWith("VmRSS:")) {
            continue;
        }
        // Drops the 6-character "VmRSS:" prefix. For example "VmRSS:\t  1234 kB" becomes parts
        // "1234" and "kB", and 1234 is returned. A non-numeric value gives nullopt, as does a file
        // with no VmRSS line.
        const QList<QByteArray> parts = line.mid(6).simplified().split(' ');
        bool ok = false;
        const qint64 kib = parts.value(0).toLongLong(&ok);
        return ok ? std::optional<std::int64_t>(kib) : std::nullopt;
    }
    return std::nullopt;
}

QStringList restartArguments(const QStringList& arguments) {
    QStringList result = arguments;
    // "S" is added only once, so repeated restarts don't pile up copies.
    if (!result.contains(QStringLiteral("S"))) {
        result << QStringLiteral("S");
    }
    return result;
}

// Gives "S" only when "S" is the sole argument. For example {"S"} gives "S", while {"S", "x"} or
// an empty list gives "N".
QString ParametroInicial(const QStringList& arguments) {
    return arguments.size() == 1 && arguments.front() == QLatin1String("S") ? QStringLiteral("S")
                                                                            : QStringLiteral("N");
}

} // namespace common
