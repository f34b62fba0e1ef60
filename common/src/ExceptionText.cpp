/*
 * Turns a captured exception into its message text and its demangled type name. It rethrows the
 * exception inside a nested try, so that each recognised thrown type gives its text and any other
 * type gives only its name, and nothing escapes the noexcept function.
 */
#include "common/ExceptionText.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

namespace common {

namespace {

QString demangle(const char* name) {
    if (name == nullptr)
        return {};
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so the unique_ptr frees it with std::free;
    // when status is not 0 the raw name is used instead.
    const std::unique_ptr<char, decltype(&std::free)> d(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                        &std::free);
    return QString::fromUtf8(status == 0 && d ? d.get() : name);
}

// The type of the exception being handled (any type, not only std::exception's family).
QString currentType() {
    const std::type_info* t = abi::__cxa_current_exception_type();
    return t ? demangle(t->name()) : QString();
}

} // namespace

ExceptionText describeException(const std::exception_ptr& e) noexcept {
    if (!e)
        return {};
    try {
        try {
            // Rethrowing is how the stored object is reached; the outer try catches anything
            // thrown while the QStrings are built.
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            // typeid of the caught reference gives the dynamic type, so a derived class is named
            // rather than std::exception.
            return {QString::fromUtf8(ex.what()), demangle(typeid(ex).name())};
        } catch (const char* s) {
            return {QString::fromUtf8(s), currentType()};
        } catch (const std::string& s) {
            return {QString::fromStdString(s), currentType()};
        } catch (const QString& s) {
            return {s, currentType()};
        } catch (...) {
            return {QString(), currentType()};
        }
    } catch (...) {
        return {}; // out of memory while describing it
    }
}

} // namespace common
