/*
 * Tests describeException, which turns an exception_ptr into its message and the demangled name of
 * the thrown type. The cases cover a standard exception, a null pointer thrown as std::exception*,
 * a class in an anonymous namespace, a std::string, a string literal, an int and an empty
 * exception_ptr.
 */
#include "common/ExceptionText.h"

#include <stdexcept>
#include <string>

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace common;

namespace {
namespace radio {
struct CanalPerdido : std::runtime_error {
    using std::runtime_error::runtime_error;
};
} // namespace radio

// Throws a copy of e and captures it, giving an exception_ptr whose thrown type is exactly E.
template <class E> std::exception_ptr lancada(E e) {
    try {
        throw e;
    } catch (...) {
        return std::current_exception();
    }
}
} // namespace

TEST(ExceptionText, MessageAndDynamicTypeOfWhateverWasThrown) {
    struct Caso {
        std::exception_ptr e;
        QString message, type;
    };
    // The type names are those of the libstdc++ ABI demangler, as "__cxx11" shows. An int has no
    // message, and an empty exception_ptr gives an empty message and an empty type.
    const Caso casos[] = {
        {lancada(std::runtime_error("disco cheio")), "disco cheio", "std::runtime_error"},
        // The type thrown, not the type caught.
        {lancada<std::exception*>(nullptr), "", "std::exception*"},
        {std::make_exception_ptr(radio::CanalPerdido("canal 7")), "canal 7",
         "(anonymous namespace)::radio::CanalPerdido"},
        {lancada(std::string("texto")), "texto",
         "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >"},
        {lancada("literal"), "literal", "char const*"},
        {lancada(42), "", "int"},
        {std::exception_ptr(), "", ""},
    };
    for (const Caso& c : casos) {
        const ExceptionText t = describeException(c.e);
        // Printing the expected type tells which case failed.
        EXPECT_EQ(t.message, c.message) << c.type.toStdString();
        EXPECT_EQ(t.type, c.type);
    }
}
