// Fuzz target for the recipe exchange file: the input is a file as it may reach the program. It is
// checked and loaded into the scratch lines, read, and incorporated into empty scratch tables; then the
// recipes incorporated are written out again, and what the writer wrote must read back whole. Nothing
// may crash, hang or break the tables' rules (one recipe per code, lines that belong to a recipe, one
// ingredient per code).
//
// The mutator mostly works line by line, keeping each line a tag and its value so that inputs get past
// the file check to the reading stage: it mutates a value, retags, duplicates, drops or swaps lines, and
// writes them back with CR LF or LF ends, whole or without their trailing blanks, with or without the
// end mark. Now and then it mutates the raw bytes.
//
// Seeds: the exchange files of tests/fixtures/exchange (tools/fuzz.sh gathers them).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "exchange_scratch.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

constexpr size_t kLine = 81;

std::vector<std::string> splitLines(const uint8_t* data, size_t size) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\x1A') break;
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string tagged(int tag, const std::string& value) {
    char head[8];
    std::snprintf(head, sizeof head, "[%02d]", tag % 100);
    return head + value;
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    std::minstd_rand rng(seed);
    std::vector<std::string> lines = splitLines(data, size);
    if (lines.empty() || rng() % 8 == 0) return LLVMFuzzerMutate(data, size, maxSize);
    static const std::vector<int> tags = fuzzexchange::knownTags();
    const size_t at = rng() % lines.size();
    switch (rng() % 6) {
        case 0: {  // the value of one line
            std::string& line = lines[at];
            std::string value = line.size() > 4 ? line.substr(4) : std::string();
            value.resize(kLine, ' ');
            const size_t n = LLVMFuzzerMutate(reinterpret_cast<uint8_t*>(value.data()),
                                              std::min(value.size(), kLine), kLine);
            value.resize(n);
            line = line.substr(0, std::min<size_t>(4, line.size())) + value;
            break;
        }
        case 1:
            lines.insert(lines.begin() + static_cast<long>(at), lines[at]);
            break;
        case 2:
            if (lines.size() > 1) lines.erase(lines.begin() + static_cast<long>(at));
            break;
        case 3:
            if (at + 1 < lines.size()) std::swap(lines[at], lines[at + 1]);
            break;
        case 4: {  // another tag, mostly one the format knows
            const int tag = rng() % 4 ? tags[rng() % tags.size()] : static_cast<int>(rng() % 100);
            lines[at] = tagged(tag, lines[at].size() > 4 ? lines[at].substr(4) : std::string());
            break;
        }
        default: {
            const int tag = tags[rng() % tags.size()];
            std::string value(rng() % 12, 'A');
            for (char& c : value) c = "A1 .*_c_v_l-\xE9\xF1"[rng() % 15];
            lines.insert(lines.begin() + static_cast<long>(at), tagged(tag, value));
            break;
        }
    }
    // As people write it, one way or another.
    const unsigned style = rng() % 4;
    std::string out;
    for (std::string line : lines) {
        if (style == 0) {
            line.resize(kLine, ' ');
        } else {
            line.erase(line.find_last_not_of(' ') + 1);
        }
        out += line;
        out += style == 3 ? "\n" : "\r\n";
    }
    if (rng() % 4) out += '\x1A';
    if (out.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, out.data(), out.size());
    return out.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    dbf::Workspace& ws = fuzzexchange::tables();
    fuzzexchange::emptyTables();
    dbf::WorkArea& md = *ws.find("MD");
    try {
        // as the evidence decides, or as a user answers when in doubt (either way); the memory free
        // here is not the input's: a fixed amount
        QString lost;
        std::vector<exchange::CutValue> cuts;
        exchange::LoadOptions load;
        load.lost = &lost;
        load.cuts = &cuts;
        load.memoryBytes = 1ull << 30;
        load.choose = [size](const exchange::EncodingEvidence&) {
            return size % 2 ? exchange::Encoding::Utf8 : exchange::Encoding::Windows1252;
        };
        const std::string why = exchange::loadExchangeBytes(bytes, md, load);
        if (why != exchange::checkExchangeBytes(bytes, load)) abort();  // the check and the load agree
        if (!why.empty()) {
            if (md.recCount() != 0) abort();  // a refused file leaves no line behind
            return 0;
        }
        const exchange::ExchangeContent content = exchange::readExchangeRows(md);
        exchange::ImportOptions options;
        options.fileName = "fuzz.cvl";
        options.today = dbf::Date{2024, 5, 1};
        unsigned asked = 0;
        options.askDuplicate = [&asked](const std::string&) { return ++asked % 2 == 1; };
        const exchange::ImportResult r = exchange::importRecipes(ws, content, options);
        fuzzexchange::checkIncorporated();

        // Out again: what the writer writes, the reader reads whole, with every recipe.
        dbf::WorkArea& re = *ws.find("RE");
        re.setOrder(0u);
        for (re.goTop(); !re.eof(); re.skip()) re.put("RESELECC", std::string("X"));
        re.commit();
        re.setOrder(1u);
        const auto file = fuzzexchange::folder() / "vuelta.cvl";
        const exchange::ExportResult out = exchange::exportRecipes(ws, md, content.description, file);
        if (out.recipes != r.recipes) abort();
        // read back in the encoding it was written in; one without recipes is said to be empty
        exchange::LoadOptions asWritten;
        asWritten.encoding = exchange::Encoding::Windows1252;
        asWritten.memoryBytes = load.memoryBytes;
        const std::string back = exchange::loadExchangeFile(file, md, asWritten);
        if (r.recipes == 0) {
            if (back.empty()) abort();
            return 0;
        }
        if (!back.empty()) abort();
        if (static_cast<int>(exchange::readExchangeRows(md).recipes.size()) != r.recipes) abort();
    } catch (const exchange::ExchangeError&) {
    } catch (const dbf::Error&) {
    }
    return 0;
}
