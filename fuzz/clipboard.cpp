// Fuzz target for the clipboard recipe text: the input is a text as it may come from the clipboard. It
// is read and, when it holds a recipe, pasted into empty scratch tables; the recipe pasted is then
// copied again, and reading that copy must give back its memos exactly as the copy holds them (a memo
// line ending in "***" included). Nothing may crash, hang or break the tables' rules.
//
// The mutator mostly works on the segments between the "***" separators, keeping a tag in front of
// each value: it mutates a value (memos get line breaks and stars), retags, duplicates, drops or swaps
// segments, and joins them with CR LF or LF. Now and then it mutates the raw bytes.
//
// Seeds: the clipboard texts of tests/fixtures/exchange (tools/fuzz.sh gathers them).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "exchange_scratch.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

std::vector<std::string> segments(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> out;
    size_t start = 0;
    size_t from = 0;
    for (size_t at; (at = text.find("***", from)) != std::string::npos;) {
        size_t end = at + 3;
        if (end < text.size() && text[end] == '\r') ++end;
        if (end < text.size() && text[end] == '\n') ++end;
        from = at + 1;
        if (end == at + 3) continue;  // stars inside a value
        out.push_back(text.substr(start, at - start));
        start = from = end;
    }
    out.push_back(text.substr(start));
    return out;
}

// A memo as the paste gets it from the copy of a stored one: line breaks as CR LF, control characters
// as blanks, ending where its text ends (no trailing blanks, tabs or line breaks).
std::string copiedMemo(const std::string& stored) {
    std::string out;
    for (size_t i = 0; i < stored.size(); ++i) {
        const char c = stored[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            if (c == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n') ++i;
        } else {
            out += static_cast<unsigned char>(c) < 0x20 && c != '\t' ? ' ' : c;
        }
    }
    out.erase(out.find_last_not_of(" \t\r\n") + 1);
    return out;
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    std::minstd_rand rng(seed);
    std::vector<std::string> parts = segments(data, size);
    if (parts.size() < 2 || rng() % 8 == 0) return LLVMFuzzerMutate(data, size, maxSize);
    static const std::vector<int> tags = fuzzexchange::knownTags();
    const size_t at = 1 + rng() % (parts.size() - 1);  // the title stays first
    std::string& part = parts[at];
    switch (rng() % 6) {
        case 0: {
            std::string value = part.size() > 4 ? part.substr(4) : std::string();
            const size_t room = value.size() + 64;
            value.resize(room, ' ');
            value.resize(LLVMFuzzerMutate(reinterpret_cast<uint8_t*>(value.data()), room - 64, room));
            part = part.substr(0, std::min<size_t>(4, part.size())) + value;
            break;
        }
        case 1:
            parts.insert(parts.begin() + static_cast<long>(at), part);
            break;
        case 2:
            parts.erase(parts.begin() + static_cast<long>(at));
            break;
        case 3:
            if (at + 1 < parts.size()) std::swap(parts[at], parts[at + 1]);
            break;
        case 4: {
            char head[8];
            std::snprintf(head, sizeof head, "[%02d]",
                          rng() % 4 ? tags[rng() % tags.size()] : int(rng() % 100));
            part = head + (part.size() > 4 ? part.substr(4) : std::string());
            break;
        }
        default: {  // a memo with stars at its line ends
            static const char* const pieces[] = {"***", "\r\n", " ", "a", "***\r\n", "** ", "\n", "*"};
            std::string memo = "[0" + std::to_string(8 + rng() % 2) + "]";
            for (int n = 1 + rng() % 8; n > 0; --n) memo += pieces[rng() % 8];
            parts.insert(parts.begin() + static_cast<long>(at), memo);
            break;
        }
    }
    const char* separator = rng() % 4 ? "***\r\n" : "***\n";
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    if (out.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, out.data(), out.size());
    return out.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 16)) return 0;
    dbf::Workspace& ws = fuzzexchange::tables();
    fuzzexchange::emptyTables();
    exchange::ExchangeContent content;
    try {
        content = exchange::readClipboardText(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const exchange::ExchangeError&) {
        return 0;  // not a recipe
    }
    try {
        exchange::ImportOptions options;
        options.today = dbf::Date{2024, 5, 1};
        options.clipboardDefaults = true;
        const exchange::ImportResult r = exchange::importRecipes(ws, content, options);
        fuzzexchange::checkIncorporated();
        if (!r.lastRecipe) return 0;

        // Copy and paste again: the memos come back as the copy holds them.
        dbf::WorkArea& re = *ws.find("RE");
        re.goTo(r.lastRecipe);
        const exchange::ExchangeContent again = exchange::readClipboardText(exchange::clipboardText(ws));
        if (again.recipes.size() != 1) abort();
        for (const auto& [field, value] : again.recipes.front().fields) {
            const exchange::TagField* t = nullptr;
            for (const exchange::TagField& f : exchange::recipeTags())
                if (field == f.field) t = &f;
            if (!t || t->form != exchange::Form::Memo) continue;
            if (std::get<std::string>(value) != copiedMemo(re.getString(field))) abort();
        }
    } catch (const exchange::ExchangeError&) {
    } catch (const dbf::Error&) {
    }
    return 0;
}
