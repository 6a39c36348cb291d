// The exchange formats checked against the folder tests/fixtures/exchange: one sub-folder per case, with
//   before.txt   rows put into the empty tables first (optional)
//   export.cvl   the file an export of the selected recipes must give, byte for byte (its [00] line is
//                the description typed)
//   import.cvl   a file to incorporate, with after.txt (every row of RE, ES and AL afterwards) or
//                error.txt (why it is refused; the tables must stay as before). Files are read as people
//                write them: short lines, LF or CR ends, no end mark, UTF-8.
//   answers.txt  the duplicate questions the import must ask, in order, each "TITLE = si|no"
//   encoding.txt the user's answer ("utf-8" or "windows-1252") when the file's encoding is in doubt;
//                without it the evidence must decide alone
//   lost.txt     the characters of an import the tables cannot hold (UTF-8, in the order met); none
//                without it
//   cuts.txt     the values of an import longer than their fields, as the load names them, one a
//                line; none without it
//   copy.txt     the clipboard text of the first recipe (UTF-8)
//   paste.txt    a clipboard text to paste (UTF-8), with after.txt or error.txt
//   word.rtf     the document of the first recipe, byte for byte
// Rows are written "ALIAS" then "FIELD = value" lines; \r \n \t \\ escape line breaks, tabs and
// backslashes; dates are dd-mm-yyyy or {today}; blank fields are left out.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <fstream>
#include <map>
#include <sstream>

#include "dbf/error.h"
#include "dbf/workarea.h"
#include "recipes/exchange.h"
#include "recipes/wordexport.h"
#include "shell/codec.h"
#include "shell/pictures.h"
#include "support.h"
#include "support/dbfread.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFolder = fs::path(COCOVAL_FIXTURES) / "exchange";

using testdata::readBytes;

bool has(const fs::path& dir, const char* name) {
    return fs::exists(dir / name);
}

QString unescape(const QString& s) {
    QString out;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const QChar c = s[++i];
        out += c == 'r' ? QChar('\r') : c == 'n' ? QChar('\n') : c == 't' ? QChar('\t') : c;
    }
    return out;
}

QString escape(QString s) {
    s.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n").replace("\t", "\\t");
    return s;
}

struct Row {
    std::string alias;
    std::vector<std::pair<std::string, QString>> fields;
};

std::vector<Row> parseRows(const fs::path& file) {
    std::vector<Row> rows;
    const QStringList lines = QString::fromUtf8(readBytes(file)).split('\n');
    for (QString line : lines) {
        if (line.endsWith('\r')) line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith('#')) continue;
        const int eq = line.indexOf(" = ");
        if (eq < 0) {
            rows.push_back({line.trimmed().toStdString(), {}});
            continue;
        }
        if (rows.empty())
            ADD_FAILURE() << "field before any row in " << file;
        else
            rows.back().fields.emplace_back(line.left(eq).trimmed().toStdString(),
                                            unescape(line.mid(eq + 3)));
    }
    return rows;
}

const dbf::FieldDef& fieldDef(dbf::WorkArea& a, const std::string& field) {
    const int pos = a.fieldPos(field);
    if (pos < 0) throw std::runtime_error("no field " + field + " in " + a.alias());
    return a.structure()[pos];
}

dbf::Value toValue(const dbf::FieldDef& f, const QString& text) {
    switch (f.type) {
        case dbf::FieldType::Numeric:
        case dbf::FieldType::Float:
            return text.toDouble();
        case dbf::FieldType::Date:
            return text == "{today}" ? dbf::Date::today() : dbf::Date::fromDmy(text.toStdString());
        case dbf::FieldType::Logical:
            return text == "T";
        default:
            return codec::toAnsi(text);
    }
}

// The text a value shows in a dump; empty for a blank value.
QString shown(const dbf::FieldDef& f, const dbf::Value& v) {
    switch (f.type) {
        case dbf::FieldType::Numeric:
        case dbf::FieldType::Float: {
            const double n = std::get<double>(v);
            return n == 0 ? QString() : picture::str(n, f.width, f.decimals).trimmed();
        }
        case dbf::FieldType::Date: {
            const dbf::Date d = std::get<dbf::Date>(v);
            if (d.blank()) return {};
            return d == dbf::Date::today() ? QString("{today}") : QString::fromStdString(d.toDmy());
        }
        case dbf::FieldType::Logical:
            return std::get<bool>(v) ? QString("T") : QString();
        default:
            return escape(codec::fromAnsi(testdata::trim(std::get<std::string>(v))));
    }
}

void load(testdata::Tables& t, const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        dbf::WorkArea& a = t.area(r.alias.c_str());
        a.appendBlank();
        for (const auto& [field, text] : r.fields) a.put(field, toValue(fieldDef(a, field), text));
        a.commit();
    }
}

const char* kDumped[] = {"RE", "ES", "AL"};

// Every visible row of RE, ES and AL in record order, blank fields left out.
std::string dump(testdata::Tables& t) {
    QString out;
    for (const char* alias : kDumped) {
        dbf::WorkArea& a = t.area(alias);
        const unsigned order = a.order();
        const uint32_t recno = a.recNo();
        a.setOrder(0u);
        a.forEach([&](dbf::WorkArea& w) {
            out += QString(alias) + "\n";
            for (const auto& f : w.structure()) {
                const dbf::Value v =
                    f.type == dbf::FieldType::Memo ? dbf::Value(w.getString(f.name)) : w.get(f.name);
                const QString s = shown(f, v);
                if (!s.isEmpty()) out += QString::fromStdString(f.name) + " = " + s + "\n";
            }
        });
        a.setOrder(order);
        a.goTo(recno);
    }
    return out.toStdString();
}

// The same dump of rows as a file gives them (fields in table order, values as the table keeps them).
std::string dump(testdata::Tables& t, const std::vector<Row>& rows) {
    QString out;
    for (const char* alias : kDumped) {
        for (const Row& r : rows) {
            if (r.alias != alias) continue;
            dbf::WorkArea& a = t.area(alias);
            out += QString(alias) + "\n";
            for (const auto& f : a.structure())
                for (const auto& [field, text] : r.fields)
                    if (field == f.name) {
                        const QString s = shown(f, toValue(f, text));
                        if (!s.isEmpty()) out += QString::fromStdString(f.name) + " = " + s + "\n";
                    }
        }
    }
    return out.toStdString();
}

// Bytes with the line ends and control bytes visible, for a readable difference.
std::string visible(const std::string& bytes) {
    std::string out;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n')
            out += "\\n\n";
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "<%02X>", c);
            out += buf;
        } else
            out += ch;
    }
    return out;
}

std::vector<std::string> cases() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(kFolder))
        if (e.is_directory()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct ExchangeFixture : ::testing::TestWithParam<std::string> {
    testdata::Tables t;
    fs::path dir;
    dbf::WorkArea* md = nullptr;

    void SetUp() override {
        dir = kFolder / GetParam();
        md = &t.ws.open(t.dir.filePath("intermed.dbf").toStdString(), "MD", false);
        t.ws.select("RE");
        if (has(dir, "before.txt")) load(t, parseRows(dir / "before.txt"));
    }

    void expectTables(const std::string& before) {
        if (has(dir, "after.txt")) {
            EXPECT_EQ(dump(t), dump(t, parseRows(dir / "after.txt")));
        } else {
            EXPECT_EQ(dump(t), before) << "a refused input changed the tables";
        }
    }
    std::string expectedError() {
        return testdata::trim(QString::fromUtf8(readBytes(dir / "error.txt")).trimmed().toStdString());
    }
    // The recipes as an independent reader reads them from the table and memo files: as the engine
    // reads them, memos whole.
    void expectReadByAnotherReader() {
        const QStringList fields{"RECODIGO", "RETITULO", "REINGRED", "REPREPAR",
                                 "RETRUCOS", "REVINO",   "REIMAGEN"};
        std::vector<QStringList> ours;
        dbf::WorkArea& re = t.area("RE");
        const unsigned order = re.order();
        re.setOrder(0u);
        re.forEach([&](dbf::WorkArea& a) {
            QStringList row;
            for (const QString& f : fields) {
                const std::string v = a.getString(f.toStdString());
                const bool memo = f == "REINGRED" || f == "REPREPAR" || f == "RETRUCOS" || f == "REVINO";
                row << codec::fromAnsi(memo ? v : catalogue::rtrim(v));
            }
            ours.push_back(row);
        });
        re.setOrder(order);
        EXPECT_EQ(oracletest::dbfreadValues(t.dir.filePath("recetas.dbf"), fields), ours);
    }
    void firstRecipe() {
        dbf::WorkArea& re = t.area("RE");
        re.setOrder(0u);
        re.goTop();
        re.setOrder(1u);
    }
};

TEST_P(ExchangeFixture, Case) {
    const std::string before = dump(t);
    bool ran = false;

    if (has(dir, "export.cvl")) {
        ran = true;
        const std::string expected = readBytes(dir / "export.cvl");
        const std::string description = testdata::trim(expected.substr(4, 77));
        const fs::path out = fs::path(t.dir.path().toStdString()) / "salida.cvl";
        exchange::exportRecipes(t.ws, *md, description, out);
        EXPECT_EQ(visible(readBytes(out)), visible(expected));
        EXPECT_EQ(md->recCount(), 0u) << "the scratch lines stay empty";
        EXPECT_EQ(dump(t), before) << "an export changes no table";
    }

    if (has(dir, "import.cvl")) {
        ran = true;
        const fs::path file = dir / "import.cvl";
        exchange::LoadOptions load;
        const std::optional<exchange::Encoding> decided = exchange::fileEncoding(file).decided();
        if (has(dir, "encoding.txt")) {
            EXPECT_FALSE(decided) << "the evidence decided alone; nobody would be asked";
            load.encoding = QString::fromUtf8(readBytes(dir / "encoding.txt")).trimmed() == "utf-8"
                                ? exchange::Encoding::Utf8
                                : exchange::Encoding::Windows1252;
        } else {
            EXPECT_TRUE(decided) << "the user would be asked: encoding.txt says the answer";
        }
        QString lost;
        std::vector<exchange::CutValue> cuts;
        load.lost = &lost;
        load.cuts = &cuts;
        const std::string why = exchange::loadExchangeFile(file, *md, load);
        // the check alone says the same, of the file and of its bytes
        load.lost = nullptr;
        load.cuts = nullptr;
        EXPECT_EQ(exchange::checkExchangeFile(file, load), why);
        EXPECT_EQ(exchange::checkExchangeBytes(readBytes(file), load), why);
        if (why.empty()) {
            EXPECT_EQ(lost, has(dir, "lost.txt") ? QString::fromUtf8(readBytes(dir / "lost.txt")).trimmed()
                                                 : QString());
            std::string named;
            for (const exchange::CutValue& c : cuts) named += exchange::cutValueText(c) + "\n";
            EXPECT_EQ(named, has(dir, "cuts.txt") ? readBytes(dir / "cuts.txt") : std::string());
        }
        if (has(dir, "error.txt")) {
            EXPECT_NE(why.find(expectedError()), std::string::npos) << "reason given: " << why;
            EXPECT_EQ(md->recCount(), 0u) << "a refused file leaves no line to read";
        } else {
            ASSERT_EQ(why, "");
            const exchange::ExchangeContent content = exchange::readExchangeRows(*md);
            std::vector<std::pair<std::string, bool>> answers;
            if (has(dir, "answers.txt"))
                for (const QString& line : QString::fromUtf8(readBytes(dir / "answers.txt")).split('\n'))
                    if (line.contains(" = "))
                        answers.emplace_back(codec::toAnsi(line.section(" = ", 0, 0)),
                                             line.section(" = ", 1).trimmed() == "si");
            size_t asked = 0;
            exchange::ImportOptions options;
            options.fileName = "import.cvl";
            options.today = dbf::Date::today();
            options.askDuplicate = [&](const std::string& key) {
                if (asked >= answers.size()) {
                    ADD_FAILURE() << "unexpected question about " << key;
                    return false;
                }
                EXPECT_EQ(key, answers[asked].first);
                return answers[asked++].second;
            };
            exchange::importRecipes(t.ws, content, options);
            EXPECT_EQ(asked, answers.size()) << "questions asked";
            expectReadByAnotherReader();
        }
        expectTables(before);
    }

    if (has(dir, "copy.txt")) {
        ran = true;
        firstRecipe();
        const std::string expected = codec::toAnsi(QString::fromUtf8(readBytes(dir / "copy.txt")));
        EXPECT_EQ(visible(exchange::clipboardText(t.ws)), visible(expected));
    }

    if (has(dir, "paste.txt")) {
        ran = true;
        const std::string text = codec::toAnsi(QString::fromUtf8(readBytes(dir / "paste.txt")));
        exchange::ImportOptions options;
        options.today = dbf::Date::today();
        options.clipboardDefaults = true;
        if (has(dir, "error.txt")) {
            try {
                exchange::readClipboardText(text);
                ADD_FAILURE() << "the text was taken for a recipe";
            } catch (const exchange::ExchangeError& e) {
                EXPECT_NE(std::string(e.what()).find(expectedError()), std::string::npos) << e.what();
            }
        } else {
            exchange::importRecipes(t.ws, exchange::readClipboardText(text), options);
        }
        expectTables(before);
    }

    if (has(dir, "word.rtf")) {
        ran = true;
        firstRecipe();
        EXPECT_EQ(visible(wordexport::recipeDocument(t.area("RE"))), visible(readBytes(dir / "word.rtf")));
    }
    EXPECT_TRUE(ran) << "nothing to check in " << dir;
}

INSTANTIATE_TEST_SUITE_P(Folder, ExchangeFixture, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
