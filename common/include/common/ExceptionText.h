#pragma once

// What the error log says of an exception: its message and the name of its type, as the error
// log's "Tipo de Erro" field shows it ("std::runtime_error", "int").

#include <QString>

#include <exception>

namespace common {

struct ExceptionText {
    QString message; // what() of a standard exception, the text of a thrown string, else empty
    QString type;    // the dynamic type's name, demangled
};

// Never throws; an empty pointer gives empty texts.
ExceptionText describeException(const std::exception_ptr& e) noexcept;

} // namespace common
