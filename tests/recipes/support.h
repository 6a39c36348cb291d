#pragma once
// The nineteen regular tables, created empty in a temporary folder from the table definitions and open
// under their aliases, with small helpers to add rows and read them back.

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "dbf/value.h"
#include "dbf/workarea.h"

namespace testdata {

using Fields = std::vector<std::pair<std::string, dbf::Value>>;

class Tables {
  public:
    Tables();
    ~Tables();
    dbf::Workspace ws;
    QTemporaryDir dir;

    dbf::WorkArea& area(const char* alias) { return *ws.find(alias); }
    // Appends a row, commits it and returns its record number.
    uint32_t add(const char* alias, const Fields& fields);
    // A recipe with code and title and the other fields given.
    uint32_t recipe(const std::string& code, const std::string& title, const Fields& more = {});
    // The number in field of the row whose field `keyField` (trimmed) is `key`; -1 when none.
    double number(const char* alias, const char* keyField, const std::string& key, const char* field);
    // Visible rows of a table.
    int rows(const char* alias);
    void openAll();
    void closeAll() { ws.closeAll(); }
};

std::string trim(std::string s);
// A file's bytes, and bytes written as a file's whole content.
std::string readBytes(const std::filesystem::path& file);
void writeBytes(const std::filesystem::path& file, const std::string& bytes);
// UTF-8 source text as the tables store it (Windows-1252).
std::string ansi(const char* utf8);

// The bytes of a BMP file of one colour, as a common tool writes it.
inline QByteArray bmpBytes(int width, int height, const QColor& colour) {
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "BMP");
    return bytes;
}

}  // namespace testdata
