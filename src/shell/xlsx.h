#pragma once
// A writer of .xlsx worksheets over libxlsxwriter in its constant-memory mode, so that sheets of any
// size up to the format's 1,048,576 rows take the memory of one row: text, number and logical cells,
// two number formats and column widths. Rows and columns count from 0, and rows are written in order
// (a row once left is on disk).
//
// Number formats are written in the file's neutral notation: "#,##0.00" shows as 1.234,50 on a
// Spanish desktop. The file is written beside its final name and put in its place only when complete,
// so a failure or a stop leaves a file of that name as it was.
//
// The writer's own scratch files (the rows, then the sheet as it goes into the file) live in a folder of
// this writer's, so that a stop while the file is being packed can empty them: the packing, which
// runs on a thread of its own, then ends at once with nothing left to pack.

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class SheetWriter {
  public:
    enum Format { General = 0, Integer = 1, Decimal = 2 };
    static constexpr int kMaxRows = 1048576;
    static constexpr int kMaxColumns = 16384;
    static constexpr int kMaxTextLength = 32767;  // characters in a cell
    static constexpr double kMaxWidth = 255;      // characters

    explicit SheetWriter(const QString& path);
    ~SheetWriter();
    SheetWriter(const SheetWriter&) = delete;
    SheetWriter& operator=(const SheetWriter&) = delete;

    // Width in characters (up to 255).
    void setColumnWidth(int col, double chars);
    // Longer text is cut to the 32,767 characters a cell holds.
    void text(int row, int col, const QString& value);
    // The same, for text already in UTF-8 (as a table's field converts to it).
    void textUtf8(int row, int col, std::string_view utf8);
    void number(int row, int col, double value, Format format);
    void logical(int row, int col, bool value);

    // Completes the file and puts it in place. On failure returns false with the reason in *error;
    // nothing of the new file is left. Given `waiting`, the file is packed on another thread while
    // `waiting` is called every few hundredths of a second on this one; once it returns false the
    // packing stops, nothing is put in place and close() returns false with *error empty.
    bool close(QString* error = nullptr, const std::function<bool()>& waiting = {});

  private:
    struct State;
    std::unique_ptr<State> d_;
};

namespace xlsxdetail {
// Tests only: called on the packing thread before the packing starts.
inline std::function<void()> packingStarts;
}  // namespace xlsxdetail
