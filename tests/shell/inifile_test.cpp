#include "shell/inifile.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "shell_support.h"

TEST(IniFile, MissingFileOrKeyGivesTheDefault) {
    QTemporaryDir dir;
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
    ASSERT_TRUE(ini.write("CONFIG", "VERSION", "7"));
    EXPECT_EQ(ini.read("Config", "Version"), "7");
    EXPECT_EQ(ini.readInt("Config", "ntop", 0), 40);
}

TEST(IniFile, NumbersReadLikeTheProfileFunctions) {
    QTemporaryDir dir;
    IniFile ini(dir.filePath("cocoval.ini"));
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
    EXPECT_EQ(after.readAll(), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);  // no temporary file left behind
}
