#pragma once
// Our own writer of BIFF2 worksheets (.xls of the oldest kind, which every spreadsheet program reads):
// text, number and logical cells, two number formats and column widths. Rows and columns count from 0.
//
// File layout: BOF (worksheet), CODEPAGE 1252, one FONT, the FORMAT records (General, "#0",
// "#,##0.00"), one XF per format, DIMENSIONS, COLWIDTH per column, the cells, EOF. A cell carries its
// XF index and, as BIFF2 wants, its format index in its three attribute bytes. Format codes are
// written in the file's neutral notation: "#,##0.00" shows as 1.234,50 on a Spanish desktop.

#include <QByteArray>
#include <QString>
#include <map>
#include <vector>

class XlsWriter {
  public:
    enum Format { General = 0, Integer = 1, Decimal = 2 };
    static constexpr int kMaxRows = 65536;
    static constexpr int kMaxColumns = 256;

    // Widths in characters (1 to 255).
    void setColumnWidth(int col, int chars);
    // Text is written as Windows-1252, at most 255 bytes.
    void text(int row, int col, const QString& value);
    void number(int row, int col, double value, Format format);
    void logical(int row, int col, bool value);

    QByteArray bytes() const;
    // Writes the file, replacing one of the same name only when the new one is complete. On failure
    // returns false with the reason in *error.
    bool save(const QString& path, QString* error = nullptr) const;

  private:
    struct Cell {
        int row, col;
        enum Kind { Text, Number, Logical } kind;
        QByteArray text;
        double number = 0;
        Format format = General;
    };
    std::vector<Cell> cells_;
    std::map<int, int> widths_;
    int rows_ = 0;
    int cols_ = 0;
    void grow(int row, int col);
};
