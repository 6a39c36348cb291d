#include "shell/xlsx.h"

#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

struct SheetWriter::State {
    QString path;
    QString partial;  // where the file is written until it is complete
    QByteArray partialName;
    QString error;
    lxw_workbook* book = nullptr;
    lxw_worksheet* sheet = nullptr;
    lxw_format* formats[3] = {nullptr, nullptr, nullptr};

    // The first failure is kept; later cells are not written.
    void fail(lxw_error e) {
        if (e != LXW_NO_ERROR && error.isEmpty())
            error = QString::fromUtf8("No se ha podido escribir la hoja de cálculo (%1).")
                        .arg(QString::fromUtf8(lxw_strerror(e)));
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
    if (!reserve.open()) {
        d_->error = reserve.errorString();
        return;
    }
    d_->partial = reserve.fileName();
    d_->partialName = QFile::encodeName(d_->partial);
    // Only the name is wanted: the writer makes the file, with the permissions a new file gets.
    reserve.remove();

    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;  // the parts of a sheet of a million rows may pass 4 GB
    d_->book = workbook_new_opt(d_->partialName.constData(), &options);
    if (d_->book) d_->sheet = workbook_add_worksheet(d_->book, nullptr);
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
        // Not closed: nothing of it stays.
        workbook_close(d_->book);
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
    const QByteArray utf8 = shown.toUtf8();
    d_->fail(worksheet_write_string(d_->sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                    utf8.constData(), nullptr));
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

bool SheetWriter::close(QString* error) {
    if (d_->book) {
        const lxw_error closed = workbook_close(d_->book);
        d_->book = nullptr;
        d_->fail(closed);
    }
    if (d_->error.isEmpty() && !d_->partial.isEmpty()) {
        // rename() puts the new file in place of the old one in one step.
        if (std::rename(d_->partialName.constData(), QFile::encodeName(d_->path).constData()) == 0)
            d_->partial.clear();
        else
            d_->error = QString::fromLocal8Bit(std::strerror(errno));
    }
    if (!d_->partial.isEmpty()) {
        QFile::remove(d_->partial);
        d_->partial.clear();
    }
    if (error) *error = d_->error;
    return d_->error.isEmpty();
}
