/*
 * Checks that dbf::systemErrorText and dbf::errorText give Spanish texts. It covers errno values,
 * error codes, filesystem and system errors, memory exhaustion, the engine's own errors and the
 * standard library's logic and runtime exceptions.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <variant>

#include "dbf/error.h"
#include "support.h"

namespace fs = std::filesystem;

// The system's errors reach the user in Spanish, whatever the system's own language.
TEST(SystemErrors, AreSaidInSpanish) {
    EXPECT_EQ(dbf::systemErrorText(ENOENT), "no existe el fichero o la carpeta");
    EXPECT_EQ(dbf::systemErrorText(ENOSPC), "no queda espacio en el disco");
    EXPECT_EQ(dbf::systemErrorText(std::make_error_code(std::errc::read_only_file_system)),
              "el disco o la carpeta es de sólo lectura");
    // An errno with no known text falls back to a sentence carrying its number.
    EXPECT_EQ(dbf::systemErrorText(99999), "error del sistema número 99999");
    testsupport::TempDir dir;
    try {
        // Renaming a missing file must throw filesystem_error. FAIL catches the case where it does
        // not.
        fs::rename(dir / "no-existe.dbf", dir / "otra.dbf");
        FAIL();
    } catch (const fs::filesystem_error& e) {
        // The first path of the filesystem_error follows the text in parentheses.
        EXPECT_EQ(dbf::errorText(e),
                  "no existe el fichero o la carpeta (" + (dir / "no-existe.dbf").string() + ")");
    }
    EXPECT_EQ(dbf::errorText(std::system_error(std::make_error_code(std::errc::no_space_on_device))),
              "no queda espacio en el disco");
    EXPECT_EQ(dbf::errorText(std::bad_alloc()), "no hay memoria suficiente");
    // A runtime_error's own message passes through unchanged, unlike the library types checked
    // below.
    EXPECT_EQ(dbf::errorText(std::runtime_error("texto propio")), "texto propio");
    EXPECT_EQ(dbf::errorText(dbf::Error(dbf::ErrorCode::Io, "el índice está dañado")),
              "el índice está dañado");
    // The library's own English texts are not shown: their kind is, in Spanish.
    EXPECT_EQ(dbf::errorText(std::out_of_range("vector::_M_range_check: __n (which is 5)")),
              "error interno del programa (un índice fuera de su rango)");
    EXPECT_EQ(dbf::errorText(std::length_error("basic_string::_M_create")),
              "error interno del programa (una longitud excesiva)");
    EXPECT_EQ(dbf::errorText(std::invalid_argument("stoi")),
              "error interno del programa (un argumento no válido)");
    EXPECT_EQ(dbf::errorText(std::overflow_error("overflow")),
              "error interno del programa (un desbordamiento aritmético)");
    EXPECT_EQ(dbf::errorText(std::bad_variant_access()),
              "error interno del programa (un valor que no estaba)");
    EXPECT_EQ(dbf::errorText(std::bad_function_call()),
              "error interno del programa (una llamada a una función vacía)");
    // A bare std::exception gets only the general sentence, with no kind in parentheses.
    EXPECT_EQ(dbf::errorText(std::exception()), "error interno del programa");
}
