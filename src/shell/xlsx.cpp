#include "shell/xlsx.h"

#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "dbf/error.h"
#include "shell/helpers.h"

namespace {

// The writer puts these characters in a cell as "_xHHHH_" (tab and line feed stay as they are).
bool escapedByWriter(QChar c) {
    return c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n');
}

bool isHex(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// In a cell's text "_xHHHH_" stands for the character HHHH, and the writer leaves such a sequence that
// the text itself holds as it is: "_x000D_" typed in a recipe would read back as a carriage return. The
// text is therefore written in runs cut right after every underscore of the text that starts such a
// sequence, counting the writer's own escapes; readers decode each run apart, so no run holds a whole
// sequence that was not an escape. Most texts are one run.
QStringList textRuns(const QString& text) {
    if (!text.contains(QLatin1Char('_'))) return {text};  // nothing to cut after
    // The text as the writer puts it, and for each of its characters whether it is one of the text's.
    QString written;
    std::vector<int> source;
    for (int i = 0; i < text.size(); ++i) {
        if (escapedByWriter(text[i])) {
            const QString escape = QStringLiteral("_x%1_").arg(text[i].unicode(), 4, 16, QLatin1Char('0'));
            written += escape;
            source.insert(source.end(), escape.size(), -1);
        } else {
            written += text[i];
            source.push_back(i);
        }
    }
    QStringList runs;
    int from = 0;
    for (int p = 0; p + 7 <= written.size(); ++p) {
        if (source[p] < 0 || written[p] != QLatin1Char('_')) continue;
        if (written[p + 1] != QLatin1Char('x') && written[p + 1] != QLatin1Char('X')) continue;
        if (!isHex(written[p + 2]) || !isHex(written[p + 3]) || !isHex(written[p + 4]) ||
            !isHex(written[p + 5]) || written[p + 6] != QLatin1Char('_'))
            continue;
        runs << text.mid(from, source[p] + 1 - from);
        from = source[p] + 1;
    }
    runs << text.mid(from);
    return runs;
}

// What went wrong, in the program's language: the writer's own texts are English. A failure on the disk
// says its cause (a full disk, no permission) when the system gave one.
QString writerErrorText(lxw_error e, int err) {
    switch (e) {
        case LXW_ERROR_MEMORY_MALLOC_FAILED:
            return QString::fromUtf8("no hay memoria suficiente");
        case LXW_ERROR_CREATING_XLSX_FILE:
        case LXW_ERROR_CREATING_TMPFILE:
        case LXW_ERROR_READING_TMPFILE:
        case LXW_ERROR_ZIP_FILE_OPERATION:
        case LXW_ERROR_ZIP_BAD_ZIP_FILE:
        case LXW_ERROR_ZIP_INTERNAL_ERROR:
        case LXW_ERROR_ZIP_FILE_ADD:
        case LXW_ERROR_ZIP_CLOSE:
            if (err != 0) return QString::fromStdString(dbf::systemErrorText(err));
            return e == LXW_ERROR_CREATING_XLSX_FILE
                       ? QString::fromUtf8("no se ha podido crear el fichero")
                       : QString::fromUtf8("no se ha podido escribir el fichero");
        case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
            return QString::fromUtf8("un texto es demasiado largo para una celda");
        default:
            return QString::fromUtf8("error interno del escritor de hojas de cálculo, número %1").arg(int(e));
    }
}

// A sheet's name as the format allows it: up to 31 characters, none of []:*?/\, no apostrophe at
// either end; the file's own name when it has one.
QString sheetName(const QString& path) {
    QString name = QFileInfo(path).completeBaseName();
    for (QChar& c : name)
        if (QStringLiteral("[]:*?/\\").contains(c)) c = QLatin1Char('-');
    for (int cut = 0; cut < 2; ++cut) {  // the ends as they are, then as the cut leaves them
        while (name.startsWith(QLatin1Char('\''))) name.remove(0, 1);
        while (name.endsWith(QLatin1Char('\''))) name.chop(1);
        name = name.left(31);
    }
    return name.trimmed().isEmpty() ? QString::fromUtf8("Hoja1") : name;
}

}  // namespace

// Empties every file this process holds open inside `folder` (the writer's scratch files, which it
// removed from the folder as soon as it made them: only the open descriptors still reach them).
void emptyFilesIn(const QByteArray& folder) {
    namespace fs = std::filesystem;
    const std::string prefix = folder.toStdString() + "/";
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code lec;
        const std::string target = fs::read_symlink(e.path(), lec).string();
        if (lec || target.compare(0, prefix.size(), prefix) != 0) continue;
        const int fd = std::atoi(e.path().filename().c_str());
        if (fd > 2) (void)::ftruncate(fd, 0);
    }
}

struct SheetWriter::State {
    QString path;
    // The writer's scratch files go here (see xlsx.h); emptied when a packing is stopped.
    QTemporaryDir scratch{QDir::temp().filePath(QStringLiteral("cocoval-hoja-XXXXXX"))};
    QByteArray scratchName;
    QString partial;  // where the file is written until it is complete
    QByteArray partialName;
    QString error;
    lxw_workbook* book = nullptr;
    lxw_worksheet* sheet = nullptr;
    lxw_format* formats[3] = {nullptr, nullptr, nullptr};
    std::string buffer;  // a text cell's bytes, ended as the writer wants them

    // The first failure is kept; later cells are not written. `err` is the system's error number when
    // the writer's failure came from the disk.
    void fail(lxw_error e, int err = 0) {
        if (e != LXW_NO_ERROR && error.isEmpty())
            error = QString::fromUtf8("No se ha podido escribir la hoja de cálculo (%1).")
                        .arg(writerErrorText(e, err));
    }
    bool writable(int row, int col) const {
        return sheet && error.isEmpty() && row >= 0 && row < kMaxRows && col >= 0 && col < kMaxColumns;
    }
};

SheetWriter::SheetWriter(const QString& path) : d_(std::make_unique<State>()) {
    d_->path = path;
    const QFileInfo target(path);
    // A name of our own beside the target, so that putting the file in place is one rename.
    QTemporaryFile reserve(target.absoluteDir().filePath(QStringLiteral(".") + target.completeBaseName() +
                                                         QStringLiteral("-XXXXXX.xlsx")));
    reserve.setAutoRemove(false);
    errno = 0;
    if (!reserve.open()) {
        d_->error = systemErrorSince(QStringLiteral("No se ha podido crear el fichero."));
        return;
    }
    d_->partial = reserve.fileName();
    d_->partialName = QFile::encodeName(d_->partial);
    // Only the name is wanted: the writer makes the file, with the permissions a new file gets.
    reserve.remove();

    if (!d_->scratch.isValid()) {
        d_->error = QString::fromUtf8("No se ha podido crear la carpeta temporal de la hoja de cálculo.");
        return;
    }
    d_->scratchName = QFile::encodeName(d_->scratch.path());

    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;  // the parts of a sheet of a million rows may pass 4 GB
    options.tmpdir = d_->scratchName.data();
    d_->book = workbook_new_opt(d_->partialName.constData(), &options);
    // The sheet's tab is named after the list it holds.
    const QByteArray name = sheetName(path).toUtf8();
    if (d_->book) d_->sheet = workbook_add_worksheet(d_->book, name.constData());
    if (!d_->book || !d_->sheet) {
        d_->error = QString::fromUtf8("No se ha podido crear la hoja de cálculo.");
        return;
    }
    d_->formats[Integer] = workbook_add_format(d_->book);
    format_set_num_format(d_->formats[Integer], "#0");
    d_->formats[Decimal] = workbook_add_format(d_->book);
    format_set_num_format(d_->formats[Decimal], "#,##0.00");
}

SheetWriter::~SheetWriter() {
    if (d_->book) {
        // Not closed: dropped without packing what was written, which for a long list takes seconds
        // after the user asked to stop. The writer's free keeps the rows' scratch file open: close it.
        if (d_->sheet && d_->sheet->optimize_tmpfile) {
            fclose(d_->sheet->optimize_tmpfile);
            d_->sheet->optimize_tmpfile = nullptr;
        }
        lxw_workbook_free(d_->book);
        d_->book = nullptr;
    }
    if (!d_->partial.isEmpty()) QFile::remove(d_->partial);
}

void SheetWriter::setColumnWidth(int col, double chars) {
    if (!d_->writable(0, col)) return;
    d_->fail(worksheet_set_column(d_->sheet, static_cast<lxw_col_t>(col), static_cast<lxw_col_t>(col),
                                  std::min(chars, kMaxWidth), nullptr));
}

void SheetWriter::text(int row, int col, const QString& value) {
    if (!d_->writable(row, col)) return;
    QString shown = value.left(kMaxTextLength);
    // A pair of halves of one character is not cut apart.
    if (shown.size() < value.size() && shown.back().isHighSurrogate()) shown.chop(1);
    const QStringList runs = textRuns(shown);
    if (runs.size() == 1) {
        const QByteArray utf8 = shown.toUtf8();
        d_->fail(worksheet_write_string(d_->sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                        utf8.constData(), nullptr));
        return;
    }
    // Runs without a format of their own: the cell looks as any other.
    std::vector<QByteArray> utf8;
    std::vector<lxw_rich_string_tuple> pieces(runs.size());
    std::vector<lxw_rich_string_tuple*> list;
    for (const QString& run : runs) utf8.push_back(run.toUtf8());
    for (size_t i = 0; i < pieces.size(); ++i) {
        pieces[i].format = nullptr;
        pieces[i].string = const_cast<char*>(utf8[i].constData());
        list.push_back(&pieces[i]);
    }
    list.push_back(nullptr);
    d_->fail(worksheet_write_rich_string(d_->sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                         list.data(), nullptr));
}

void SheetWriter::textUtf8(int row, int col, std::string_view utf8) {
    // Most texts hold no underscore nor control character and fit a cell: they go as they are.
    const bool plain =
        utf8.size() <= kMaxTextLength && std::none_of(utf8.begin(), utf8.end(), [](char c) {
            return c == '_' || (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n');
        });
    if (!plain) {
        text(row, col, QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
        return;
    }
    if (!d_->writable(row, col)) return;
    d_->buffer.assign(utf8);
    d_->fail(worksheet_write_string(d_->sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                    d_->buffer.c_str(), nullptr));
}

void SheetWriter::number(int row, int col, double value, Format format) {
    if (!d_->writable(row, col)) return;
    d_->fail(worksheet_write_number(d_->sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                    value, d_->formats[format]));
}

void SheetWriter::logical(int row, int col, bool value) {
    if (!d_->writable(row, col)) return;
    d_->fail(worksheet_write_boolean(d_->sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                     value ? 1 : 0, nullptr));
}

namespace {

// Packs the book on a thread of its own, calling `waiting` on this one meanwhile; when it returns false
// the scratch files are emptied (again and again, as the writer may still be making one) so that the
// packing ends at once. True when it was stopped.
bool packAside(lxw_workbook* book, lxw_error& closed, int& closedErrno, const QByteArray& scratch,
               const std::function<bool()>& waiting) {
    std::mutex m;
    std::condition_variable cv;
    bool finished = false;
    std::thread packer([&] {
        if (xlsxdetail::packingStarts) xlsxdetail::packingStarts();
        errno = 0;
        const lxw_error e = workbook_close(book);
        const int err = errno;  // errno is the packing thread's own
        const std::lock_guard lock(m);
        closed = e;
        closedErrno = err;
        finished = true;
        cv.notify_all();
    });
    bool stopped = false;
    std::exception_ptr failure;
    for (;;) {
        {
            std::unique_lock lock(m);
            if (cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return finished; })) break;
        }
        if (!stopped) {
            try {
                stopped = !waiting();
            } catch (...) {
                failure = std::current_exception();
                stopped = true;
            }
        }
        if (stopped) emptyFilesIn(scratch);
    }
    packer.join();
    if (failure) std::rethrow_exception(failure);
    // The last moment to stop: nothing is in place yet.
    return stopped || !waiting();
}

}  // namespace

bool SheetWriter::close(QString* error, const std::function<bool()>& waiting) {
    bool stopped = false;
    if (d_->book) {
        lxw_workbook* book = d_->book;
        d_->book = nullptr;
        lxw_error closed = LXW_NO_ERROR;
        int err = 0;
        if (waiting) {
            stopped = packAside(book, closed, err, d_->scratchName, waiting);
        } else {
            errno = 0;
            closed = workbook_close(book);
            err = errno;
        }
        if (!stopped) d_->fail(closed, err);
    }
    if (!stopped && d_->error.isEmpty() && !d_->partial.isEmpty()) {
        // rename() puts the new file in place of the old one in one step.
        if (std::rename(d_->partialName.constData(), QFile::encodeName(d_->path).constData()) == 0)
            d_->partial.clear();
        else
            d_->error = QString::fromStdString(dbf::systemErrorText(errno));
    }
    if (!d_->partial.isEmpty()) {
        QFile::remove(d_->partial);
        d_->partial.clear();
    }
    if (stopped) d_->error.clear();
    if (error) *error = d_->error;
    return !stopped && d_->error.isEmpty();
}
