// The exchange file's lines: written from the selected recipes through the scratch lines into the file
// (export), and read back from the scratch lines that a loaded file left (import).
#include <filesystem>
#include <system_error>

#include "dbf/error.h"
#include "dbf/workarea.h"
#include "recipes/exchange.h"
#include "recipes/exchangeinternal.h"

namespace exchange {

namespace fs = std::filesystem;
using catalogue::KeepPlace;
using catalogue::rtrim;
using namespace internal;

std::vector<std::string> fileLines(const std::vector<TaggedValue>& values) {
    std::vector<std::string> lines;
    for (const TaggedValue& v : values) {
        const std::string tag = tagText(v.tag);
        if (!isMemoTag(v.tag)) {
            lines.push_back(tag + v.value);
            continue;
        }
        const std::string text = replaceAll(v.value, "\r\n", kLineBreakSign);
        if (text.empty()) lines.push_back(tag);
        for (size_t at = 0; at < text.size(); at += kPieceWidth)
            lines.push_back(tag + text.substr(at, kPieceWidth));
    }
    return lines;
}

// --- export ------------------------------------------------------------------------------------------

ExportResult exportRecipes(dbf::Workspace& ws, dbf::WorkArea& md, const std::string& description,
                           const fs::path& file, const Tick& tick) {
    ExportResult result;
    dbf::WorkArea& re = needArea(ws, "RE");
    auto emptyScratch = [&md] {
        try {
            md.zap();
        } catch (const dbf::Error&) {
            // the scratch lines are emptied again before the next use
        }
    };
    try {
        md.zap();
        auto add = [&md](const std::string& line) {
            md.appendBlank();
            md.put("LINEA", line);
        };
        add("[00]" + rtrim(clean(description, false)));
        KeepPlace keepRe(re);
        re.forEach([&](dbf::WorkArea& r) {
            if (r.getString("RESELECC") == "X") {
                for (const std::string& line : fileLines(recipeValues(ws, &result.overflows))) add(line);
                ++result.recipes;
            }
            if (tick) tick({});
        });
        md.commit();
    } catch (const dbf::Error& e) {
        emptyScratch();
        throw ExchangeError("No se ha podido preparar la exportación: " + engineText(e));
    }

    // Written beside its name first: an existing file is replaced only by a complete one.
    fs::path partial = file;
    partial += ".part";
    std::error_code ec;
    try {
        md.copyToSdf(partial);
        fs::rename(partial, file, ec);
        if (ec) throw dbf::Error(dbf::ErrorCode::Io, dbf::systemErrorText(ec));
    } catch (const dbf::Error& e) {
        fs::remove(partial, ec);
        emptyScratch();
        throw ExchangeError("No se ha podido escribir el archivo " + file.string() + ".\r\n" + engineText(e));
    }
    emptyScratch();
    return result;
}

std::string checkExportName(const std::string& name) {
    if (rtrim(name).empty()) return "Es obligatorio introducir un nombre para el archivo.";
    for (const char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            return "El nombre del archivo no puede llevar carpetas: escriba solo el nombre, sin / ni \\.";
    return {};
}

// --- import: reading -----------------------------------------------------------------------------

ExchangeContent readExchangeRows(dbf::WorkArea& md, const Tick& tick) {
    Interpreter in(false);
    std::string description;
    bool first = true;
    // A value on consecutive rows of its tag (a memo's pieces, a long image path): what it has so far,
    // and its latest row, not known yet to be its last.
    int open = -1;
    std::string text, latest;
    auto close = [&] {
        if (open < 0) return;
        if (isMemoTag(open)) {
            // a last piece of blanks alone stays one, so that the memo goes out again as it came
            const std::string last = rtrim(latest.substr(4));
            text += last.empty() && !text.empty() ? std::string(" ") : last;
            // Joined as they were cut; no blank is put in front (an older version did, and a file
            // written with it reads back with its blank).
            in.add(open, replaceAll(std::move(text), kLineBreakSign, "\r\n"));
        } else {
            text += latest.substr(4);
            in.add(open, text);
        }
        open = -1;
        text.clear();
    };
    try {
        KeepPlace keep(md);
        md.setOrder(0u);
        md.forEach([&](dbf::WorkArea& a) {
            std::string row = a.getString("LINEA");
            row.resize(kLineWidth, ' ');
            if (tick) tick({});
            const int tag = tagNumber(row);
            if (first) {
                first = false;
                if (tag == 0) description = rtrim(row.substr(4));
                return;
            }
            if (tag < 0) return;
            if (tag == open) {  // every piece but the last has its full width, blanks at the cut included
                text += latest.substr(4, isMemoTag(tag) ? kPieceWidth : kLineWidth - 4);
                latest = std::move(row);
                return;
            }
            close();
            if (isMemoTag(tag) || isWideTag(tag)) {
                open = tag;
                latest = std::move(row);
                return;
            }
            in.add(tag, row.substr(4));
        });
        close();
    } catch (const dbf::Error& e) {
        throw ExchangeError("No se han podido leer las líneas del archivo: " + engineText(e));
    }
    ExchangeContent c = in.finish();
    c.description = description;
    return c;
}

}  // namespace exchange
