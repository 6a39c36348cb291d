#pragma once
// A table file read back by an independent reader (python's dbfread): per row, the fields asked for joined
// by "|" as python prints them (texts without their trailing blanks, no date as None); an empty row too.

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace oracletest {

// What a python script prints, given the file and the fields as its arguments.
inline QByteArray dbfreadOutput(const char* script, const QString& file, const QStringList& fields) {
    QProcess py;
    QStringList args{"-c", script, file};
    args << fields;
    py.start("/usr/bin/python3", args);
    EXPECT_TRUE(py.waitForFinished(60000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().constData();
    return py.readAllStandardOutput();
}

inline QStringList dbfreadRows(const QString& file, const QStringList& fields) {
    QStringList rows =
        QString::fromUtf8(dbfreadOutput("import sys, dbfread\n"
                                        "for r in dbfread.DBF(sys.argv[1], encoding='cp1252'):\n"
                                        "    print('|'.join(str(r[f]) for f in sys.argv[2:]))",
                                        file, fields))
            .split('\n');
    rows.removeLast();  // what follows the last row's line end
    return rows;
}

// The same rows, each value whole as python's dbfread reads it (memos with their line breaks, texts
// without their trailing blanks, nothing as an empty text), one list of texts a row.
inline std::vector<QStringList> dbfreadValues(const QString& file, const QStringList& fields) {
    const QByteArray out = dbfreadOutput(
        "import sys, json, dbfread\n"
        "text = lambda v: '' if v is None else v if isinstance(v, str) else str(v)\n"
        "rows = [[text(r[f]) for f in sys.argv[2:]]\n"
        "        for r in dbfread.DBF(sys.argv[1], encoding='cp1252')]\n"
        "print(json.dumps(rows))",
        file, fields);
    std::vector<QStringList> rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(out).array()) {
        QStringList values;
        for (const QJsonValue& v : row.toArray()) values << v.toString();
        rows.push_back(values);
    }
    return rows;
}

}  // namespace oracletest
