#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "dbf/error.h"
#include "support.h"

namespace fs = std::filesystem;

// The system's errors reach the user in Spanish, whatever the system's own language.
TEST(SystemErrors, AreSaidInSpanish) {
    EXPECT_EQ(dbf::systemErrorText(ENOENT), "no existe el fichero o la carpeta");
    EXPECT_EQ(dbf::systemErrorText(ENOSPC), "no queda espacio en el disco");
    EXPECT_EQ(dbf::systemErrorText(std::make_error_code(std::errc::read_only_file_system)),
              "el disco o la carpeta es de sólo lectura");
    EXPECT_EQ(dbf::systemErrorText(99999), "error del sistema número 99999");
    testsupport::TempDir dir;
    try {
        fs::rename(dir / "no-existe.dbf", dir / "otra.dbf");
        FAIL();
    } catch (const fs::filesystem_error& e) {
        EXPECT_EQ(dbf::errorText(e),
                  "no existe el fichero o la carpeta (" + (dir / "no-existe.dbf").string() + ")");
    }
    EXPECT_EQ(dbf::errorText(std::system_error(std::make_error_code(std::errc::no_space_on_device))),
              "no queda espacio en el disco");
    EXPECT_EQ(dbf::errorText(std::bad_alloc()), "no hay memoria suficiente");
    EXPECT_EQ(dbf::errorText(std::runtime_error("texto propio")), "texto propio");
}
