/*
 * Tests of IniFile, a settings file made of sections of key=value lines. Reads fall back to the
 * caller's default when the file, section or key is missing, and section and key names match
 * whatever their case. Writes return a bool and can also give a reason for failing. The cases
 * cover integer and floating-point parsing, clamping of out-of-range numbers, section deletion,
 * non-ASCII values, a write that cannot grow the file, and a file damaged by runs of zero bytes.
 * Each test uses its own QTemporaryDir, so no case sees another's file.
 */
#include "shell/inifile.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <limits>

#include "shell_support.h"

TEST(IniFile, MissingFileOrKeyGivesTheDefault) {
    QTemporaryDir dir;
    // The file is never created here, so both reads below can only answer from their defaults.
    IniFile ini(dir.filePath("none.ini"));
    EXPECT_EQ(ini.read("Config", "Dbf", "datos/"), "datos/");
    EXPECT_EQ(ini.readInt("config", "nTop", 128), 128);
}

TEST(IniFile, WritingCreatesFileSectionAndKey_NamesIgnoreCase) {
    QTemporaryDir dir;
    IniFile ini(dir.filePath("cocoval.ini"));
    ASSERT_TRUE(ini.write("Config", "Version", "6.00.c"));
    EXPECT_EQ(ini.read("CONFIG", "version"), "6.00.c");
    ASSERT_TRUE(ini.write("config", "nTop", 40));
    // All three writes use different capitalisations of the same names, so each one updates the
    // existing entry; the reads after them find the latest value and the integer stored by the
    // second write.
    ASSERT_TRUE(ini.write("CONFIG", "VERSION", "7"));
    EXPECT_EQ(ini.read("Config", "Version"), "7");
    EXPECT_EQ(ini.readInt("Config", "ntop", 0), 40);
}

TEST(IniFile, NumbersReadLikeTheProfileFunctions) {
    QTemporaryDir dir;
    IniFile ini(dir.filePath("cocoval.ini"));
    // Leading blanks are skipped, a minus sign is kept and a non-numeric text gives the default: "
    // 299" reads as 299, "-32000" as -32000 and "abc" as 7. readNumber reads the same text as a
    // double.
    ini.write("Config", "Multip", "  299");
    ini.write("Config", "Bad", "abc");
    ini.write("Config", "Neg", "-32000");
    EXPECT_EQ(ini.readInt("Config", "Multip", 0), 299);
    EXPECT_EQ(ini.readInt("Config", "Bad", 7), 7);
    EXPECT_EQ(ini.readInt("Config", "Neg", 0), -32000);
    EXPECT_DOUBLE_EQ(ini.readNumber("Config", "Multip", 0), 299.0);
}

TEST(IniFile, DeleteSectionRemovesOnlyThatSection) {
    QTemporaryDir dir;
    IniFile ini(dir.filePath("cocoval.ini"));
    ini.write("Browse", "AuOrder", "2");
    ini.write("Config", "Version", "6.00.c");
    // The name matches regardless of case, so "BROWSE" removes the section written as "Browse"
    // while Config stays readable.
    ASSERT_TRUE(ini.deleteSection("BROWSE"));
    EXPECT_EQ(ini.read("Browse", "AuOrder", "x"), "x");
    EXPECT_EQ(ini.read("Config", "Version"), "6.00.c");
}

TEST(IniFile, KeepsNonAsciiValues) {
    QTemporaryDir dir;
    IniFile ini(dir.filePath("cocoval.ini"));
    ini.write("Config", "Dbf", QString::fromUtf8("/home/josé/recetas/"));
    EXPECT_EQ(ini.read("Config", "Dbf"), QString::fromUtf8("/home/josé/recetas/"));
}

TEST(IniFile, AFailedWriteSaysSoAndKeepsTheFileAsItWas) {
    QTemporaryDir dir;
    const QString path = dir.filePath("cocoval.ini");
    IniFile ini(path);
    // The 200-character value makes the saved file far larger than the 16 bytes given to
    // FileSizeLimit below, so the rewrite under that limit cannot complete.
    ASSERT_TRUE(ini.write("Config", "Dbf", QString(200, 'd')));
    QFile before(path);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray old = before.readAll();
    before.close();
    {
        const shelltest::FileSizeLimit fullDisk(16);
        QString why;
        EXPECT_FALSE(ini.write("Config", "Version", "6.00.c", &why));
        EXPECT_FALSE(why.isEmpty());  // the start-up's message says it
    }
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // The file must be identical byte for byte to its content before the failed write, and only
    // that one file may remain in the directory.
    EXPECT_EQ(after.readAll(), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);  // no temporary file left behind
}

// A power cut while the file was written leaves blocks of zero bytes in it. The damaged lines read as
// missing, every other line as it was, and the next write keeps them all.
TEST(IniFile, ADamagedLineIsReadAsMissingAndEveryOtherLineIsKept) {
    // The intact file every damaged case is built from: four Config keys, then a Browse section
    // with two keys.
    const QByteArray good =
        "[Config]\nDbf=/home/ana/datos/\nnTop=40\nnLeft=50\nVersion=6.00.c\n[Browse]\nAuOrder=2\nReOrder=3\n";
    struct Case {
        const char* what;
        QByteArray damaged;
        QStringList lost;  // Config keys read as missing
    };
    // In the first case the 7 bytes "nTop=40" become 8 bytes, "nTop=4" plus two zeros. In the
    // second, the 16 bytes of both lines become 16 zeros. In the last, the first 14 bytes,
    // "[Config]\nDbf=/", are zeroed, yet nTop, nLeft and Version still read under Config and only
    // Dbf is lost.
    const Case cases[] = {
        {"zeros inside a value", QByteArray(good).replace("nTop=40", QByteArray("nTop=4\0\0", 8)), {"nTop"}},
        {"zeros over two whole lines",
         QByteArray(good).replace("nTop=40\nnLeft=50", QByteArray(16, '\0')),
         {"nTop", "nLeft"}},
        {"zeros before a section header",
         QByteArray(good).replace("[Browse]", QByteArray(5, '\0') + "[Browse]"),
         {}},
        {"the first bytes zeroed", QByteArray(14, '\0') + good.mid(14), {"Dbf"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("cocoval.ini");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(k.damaged);
        file.close();
        // The object is const, and the write below is still called on it.
        const IniFile ini(path);
        const auto check = [&] {
            for (const auto& [key, value] : std::vector<std::pair<QString, QString>>{
                     {"Dbf", "/home/ana/datos/"}, {"nTop", "40"}, {"nLeft", "50"}, {"Version", "6.00.c"}})
                EXPECT_EQ(ini.read("Config", key, "falta"), k.lost.contains(key) ? "falta" : value)
                    << key.toStdString();
            EXPECT_EQ(ini.read("Browse", "AuOrder"), "2");
            EXPECT_EQ(ini.readInt("Browse", "ReOrder", 0), 3);
        };
        // Running the same checks before and after a write shows that the rewrite keeps every
        // surviving line. The read of Mode and the scan for zero bytes show that the damage is
        // dropped from the file.
        check();
        ASSERT_TRUE(ini.write("Config", "Mode", 2));
        check();
        EXPECT_EQ(ini.readInt("Config", "Mode", 0), 2);
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_FALSE(written.readAll().contains('\0'));
    }
}

// Numbers too large for their use read as the nearest end of the range asked for, never converted past
// what an int holds.
TEST(IniFile, NumbersBeyondTheirRangeReadAsItsNearestEnd) {
    QTemporaryDir dir;
    IniFile ini(dir.filePath("cocoval.ini"));
    // "99999999999" clamps to the int maximum and its negative to the int minimum. With the range
    // -1000..1000 the same values read as 1000 and -1000. Four hundred nines still clamp in
    // readInt, but readNumber gives its default 299. The int maximum itself reads back unchanged.
    ini.write("Config", "nTop", "99999999999");
    ini.write("Config", "nLeft", "-99999999999");
    ini.write("Config", "Huge", QString(400, '9'));
    ini.write("Next Tip", "TipNo", "2147483647");
    EXPECT_EQ(ini.readInt("Config", "nTop", 128), std::numeric_limits<int>::max());
    EXPECT_EQ(ini.readInt("Config", "nLeft", 124), std::numeric_limits<int>::min());
    EXPECT_EQ(ini.readInt("Config", "nTop", 128, -1000, 1000), 1000);
    EXPECT_EQ(ini.readInt("Config", "nLeft", 124, -1000, 1000), -1000);
    EXPECT_EQ(ini.readInt("Config", "Huge", 7), std::numeric_limits<int>::max());
    EXPECT_EQ(ini.readNumber("Config", "Huge", 299), 299);  // not a number a double holds
    EXPECT_EQ(ini.readInt("Next Tip", "TipNo", 0), 2147483647);
}
