#include "UnhandledErrors.h"

#include "common/ErrorLog.h"
#include "common/ExceptionText.h"

#include <atomic>
#include <cstdlib>

namespace recorder {

namespace {

// The error log for what nothing else catches, while a LastResort lives.
std::atomic<const common::ErrorLog*> logDeErros{nullptr};

// What still ends the process (an exception on a thread of its own) leaves its entry first.
[[noreturn]] void aoTerminar() {
    logUnhandled(std::current_exception(), QStringLiteral("Término inesperado do programa"));
    std::abort();
}

} // namespace

void logUnhandled(const std::exception_ptr& e, const QString& seVazia) {
    if (const common::ErrorLog* log = logDeErros.load()) {
        const common::ExceptionText t = common::describeException(e);
        log->GravaLogErro(QStringLiteral("Audivane"), QString(), t.message.isEmpty() ? seVazia : t.message,
                          t.type, QString());
    }
}

LastResort::LastResort(const common::ErrorLog& log) {
    logDeErros = &log;
    std::set_terminate(aoTerminar);
}

LastResort::~LastResort() {
    logDeErros = nullptr;
}

} // namespace recorder
