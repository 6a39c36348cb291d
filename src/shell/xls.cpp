/*
 * Collects cells in memory and writes them as a BIFF2 worksheet. bytes emits BOF, the codepage,
 * one font, three number formats with matching XF records, the dimensions, the column widths, one
 * record per cell in the order added, and EOF. Each record is a 16-bit id, a 16-bit data length
 * and the data, all low byte first. Cells outside the row and column limits are dropped without
 * notice, and text is converted to ANSI and cut to 255 bytes.
 */
#include "shell/xls.h"

#include "shell/helpers.h"

#include <cstring>

#include "shell/codec.h"

namespace {

// Writes the low byte first, as every 16-bit field of the file is stored.
void put16(QByteArray& out, int v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}

// The length counts only the data, not the 4-byte header.
void record(QByteArray& out, int id, const QByteArray& data) {
    put16(out, id);
    put16(out, static_cast<int>(data.size()));
    out.append(data);
}

QByteArray shortString(const QByteArray& bytes) {
    // BIFF2 strings carry a one-byte length, so longer text is cut; for example, "Arial" becomes
    // the byte 5 followed by the five letters.
    QByteArray s = bytes.left(255);
    s.prepend(static_cast<char>(s.size()));
    return s;
}

// Cell attributes of BIFF2: XF index (locked), format index with font 0, general alignment.
QByteArray attributes(XlsWriter::Format format) {
    QByteArray a;
    a.append(static_cast<char>(format));  // XF n uses format n
    a.append(static_cast<char>(format & 0x3F));
    a.append('\0');
    return a;
}

QByteArray cellHead(int row, int col, XlsWriter::Format format) {
    QByteArray d;
    put16(d, row);
    put16(d, col);
    d.append(attributes(format));
    return d;
}

constexpr int kDimensions = 0x0000;
constexpr int kNumber = 0x0003;
constexpr int kLabel = 0x0004;
constexpr int kBoolErr = 0x0005;
constexpr int kBof = 0x0009;
constexpr int kEof = 0x000A;
constexpr int kFormat = 0x001E;
constexpr int kColWidth = 0x0024;
constexpr int kFont = 0x0031;
constexpr int kCodepage = 0x0042;
constexpr int kXf = 0x0043;

}  // namespace

void XlsWriter::grow(int row, int col) {
    // rows_ and cols_ stay one past the highest row and column used, as the dimensions record
    // stores them.
    rows_ = std::max(rows_, row + 1);
    cols_ = std::max(cols_, col + 1);
}

void XlsWriter::setColumnWidth(int col, int chars) {
    if (col < 0 || col >= kMaxColumns) return;
    // For example, 0 becomes 1 and 300 becomes 255; a second call for the same column replaces the
    // earlier width.
    widths_[col] = std::clamp(chars, 1, 255);
}

void XlsWriter::text(int row, int col, const QString& value) {
    if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxColumns) return;
    // Converting when the cell is added leaves bytes only copying.
    Cell c{row, col, Cell::Text, QByteArray::fromStdString(codec::toAnsi(value)).left(255)};
    cells_.push_back(std::move(c));
    grow(row, col);
}

void XlsWriter::number(int row, int col, double value, Format format) {
    if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxColumns) return;
    Cell c{row, col, Cell::Number, {}, value, format};
    cells_.push_back(std::move(c));
    grow(row, col);
}

void XlsWriter::logical(int row, int col, bool value) {
    if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxColumns) return;
    // Logical cells reuse the number field, holding 1.0 or 0.0.
    Cell c{row, col, Cell::Logical, {}, value ? 1.0 : 0.0};
    cells_.push_back(std::move(c));
    grow(row, col);
}

QByteArray XlsWriter::bytes() const {
    QByteArray out;
    QByteArray d;
    put16(d, 0x0002);  // BIFF version field
    put16(d, 0x0010);  // worksheet
    record(out, kBof, d);

    d.clear();
    put16(d, 1252);
    record(out, kCodepage, d);

    d.clear();
    put16(d, 200);  // 10 points, in twips
    put16(d, 0);
    d.append(shortString("Arial"));
    record(out, kFont, d);

    // The three formats and their XF records are written in the same order: General, Integer,
    // Decimal.
    for (const char* code : {"General", "#0", "#,##0.00"}) record(out, kFormat, shortString(code));
    for (int f : {General, Integer, Decimal}) {
        d.clear();
        d.append('\0');                         // font 0
        d.append('\0');                         // reserved
        // 0x40 sets the locked bit, and the low bits hold the format number.
        d.append(static_cast<char>(0x40 | f));  // format, locked
        d.append('\0');                         // general alignment, no borders
        record(out, kXf, d);
    }

    d.clear();
    put16(d, 0);
    put16(d, rows_);
    put16(d, 0);
    put16(d, cols_);
    record(out, kDimensions, d);

    // Each record has the same first and last column, so it covers one column, with the width in
    // 1/256 of a character.
    for (const auto& [col, chars] : widths_) {
        d.clear();
        d.append(static_cast<char>(col));
        d.append(static_cast<char>(col));
        put16(d, chars * 256);
        record(out, kColWidth, d);
    }

    // Cells are written in the order they were added, duplicates included.
    for (const Cell& c : cells_) {
        switch (c.kind) {
            case Cell::Text:
                d = cellHead(c.row, c.col, General);
                d.append(shortString(c.text));
                record(out, kLabel, d);
                break;
            case Cell::Number: {
                d = cellHead(c.row, c.col, c.format);
                char raw[8];
                static_assert(sizeof(double) == 8);
                std::memcpy(raw, &c.number, 8);  // IEEE 754, little-endian on our platforms
                d.append(raw, 8);
                record(out, kNumber, d);
                break;
            }
            case Cell::Logical:
                d = cellHead(c.row, c.col, General);
                // Any nonzero stored value is written as 1.
                d.append(static_cast<char>(c.number != 0 ? 1 : 0));
                d.append('\0');  // a logical, not an error
                record(out, kBoolErr, d);
                break;
        }
    }
    record(out, kEof, QByteArray());
    return out;
}

bool XlsWriter::save(const QString& path, QString* error) const {
    // Builds the whole file in memory and writes it in one call, which reports failure through
    // error.
    return writeFileWhole(path, bytes(), error);
}
