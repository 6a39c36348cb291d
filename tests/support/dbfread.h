#pragma once
// A table file read back by an independent reader (python's dbfread): per row, the fields asked for joined
// by "|" as python prints them (texts without their trailing blanks, no date as None); an empty row too.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace oracletest {

inline QStringList dbfreadRows(const QString& file, const QStringList& fields) {
    QProcess py;
    QStringList args{"-c",
                     "import sys, dbfread\n"
                     "for r in dbfread.DBF(sys.argv[1], encoding='cp1252'):\n"
                     "    print('|'.join(str(r[f]) for f in sys.argv[2:]))",
                     file};
    args << fields;
    py.start("/usr/bin/python3", args);
    EXPECT_TRUE(py.waitForFinished(30000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().constData();
    QStringList rows = QString::fromUtf8(py.readAllStandardOutput()).split('\n');
    rows.removeLast();  // what follows the last row's line end
    return rows;
}

}  // namespace oracletest
