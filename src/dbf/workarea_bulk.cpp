// A work area's whole-table work: pack, zap, walks over every record, and appends of many records
// (from another table, from fixed-width text) that write the records in chunks and the index once.

#include "dbf/workarea.h"

#include <algorithm>

#include "dbf/error.h"
#include "dbf/files.h"
#include "dbf/record_scan.h"

namespace fs = std::filesystem;

namespace dbf {

namespace {
void packed(const char* step) {
    if (detail::packStep) detail::packStep(step);
}
}  // namespace

// The copy is named after the table with ".pack" added and is written in chunks of kChunkBytes;
// once synced, it is renamed over the table and adopted. Record numbers therefore change, so
// everything tied to the old numbering (deleted list, place, order caches through generation_) is
// reset before the index is rebuilt.
void WorkArea::pack() {
    goCold();
    const fs::path target = path();
    fs::path temp = target;
    temp += ".pack";
    File out = File::create(temp);
    uint32_t kept = 0;
    try {
        // The copy is written beside the table and takes its place only once complete: a failure (a full
        // disk) removes the copy and leaves the table as it was.
        std::string header = table_.headerBytes();
        const bool index = cdx_ != nullptr || siblingIndexExists_;
        header[14] = index ? 1 : 0;  // the index must be rebuilt before this table is trusted with it
        // The size is reserved exactly, with the final byte for the 0x1A end mark: a header of 300
        // bytes, 1000 records of which 100 are deleted, and records of 50 bytes give 300 + 900*50
        // + 1 = 45301.
        const uint64_t live = table_.count() - deletedSet().size();
        out.reserve(header.size() + live * table_.recordLength() + 1);
        std::string buffer;
        out.writeAt(0, header);
        packed("copia empezada");
        uint64_t at = header.size();
        // Deleted records are recognized by their flag byte alone and left out. The rest are
        // buffered and written whenever the buffer reaches a chunk, so the last partial chunk is
        // still in `buffer` when the scan ends.
        scanRecords(table_, [&](uint32_t, std::string_view rec) {
            if (rec[0] == DbfFile::kDeleted) return;
            buffer.append(rec);
            ++kept;
            if (buffer.size() >= kChunkBytes) {
                out.writeAt(at, buffer);
                at += buffer.size();
                buffer.clear();
            }
        });
        buffer.push_back('\x1A');
        out.writeAt(at, buffer);
        // The record count is stored little-endian at offset 4 of the header: kept = 300 (0x12C)
        // gives the bytes 2C 01 00 00.
        unsigned char countBytes[4] = {
            static_cast<unsigned char>(kept), static_cast<unsigned char>(kept >> 8),
            static_cast<unsigned char>(kept >> 16), static_cast<unsigned char>(kept >> 24)};
        out.writeAt(4, countBytes, 4);
        // Synced before the rename, so the table's name never points at a copy whose bytes are not
        // all on disk.
        out.sync();
        packed("copia entera");
        out.renameTo(target);
        packed("copia en su sitio");
    } catch (...) {
        // Closed before removal, so the partial copy can be deleted while the original table is
        // untouched.
        out.close();
        std::error_code ec;
        fs::remove(temp, ec);
        throw;
    }
    table_.adoptFile(std::move(out), kept);
    // No record of the new file is deleted, so the count is known as zero without reading any
    // flags.
    deleted_ = std::vector<uint32_t>();
    deletedCount_ = 0;
    place_.reset();
    ++generation_;
    dirty_ = true;
    if (cdx_) {
        rebuildIndex(tagDefs(), {}, 1);
        packed("indice");
    } else if (siblingIndexExists_) {
        keepStaleMark_ = true;
    }
    finishChange();
    goTop();
}

// The index is marked as changing before the records are cut. A kill between the truncation and
// finishChange is then seen as a damaged index at the next opening. The memo file is emptied along
// with the records.
void WorkArea::zap() {
    goCold();
    markIndexChanging();
    table_.truncateRecords(0);
    if (FptFile* memo = table_.memo()) memo->reset();
    deleted_ = std::vector<uint32_t>();
    deletedCount_ = 0;
    place_.reset();
    ++generation_;
    dirty_ = true;
    if (cdx_) {
        rebuildIndex(tagDefs(), {}, 1);
    }
    finishChange();
    goTop();
}

// Record numbers are collected first through forEachKey, which already leaves out deleted ones.
// Each record is then loaded afresh, because the action may have deleted a later record or
// shortened the table; those are skipped here.
void WorkArea::forEach(const std::function<void(WorkArea&)>& action,
                       const std::function<bool(WorkArea&)>& cond) {
    goCold();
    std::vector<uint32_t> list;
    // Exactly: a list grown by doubling would hold up to three times as much.
    list.reserve(order_ == 0 ? table_.count() : orders_[order_ - 1].tag->size());
    forEachKey([&](std::string_view, uint32_t recno) { list.push_back(recno); });
    for (uint32_t r : list) {
        goCold();
        if (r > table_.count()) continue;
        load(r);
        if (deleted()) continue;
        if (cond && !cond(*this)) continue;
        action(*this);
    }
    goCold();
    setEof();
}

// With order 0, record numbers 1..count are walked, each tested against the sorted deleted list by
// binary search. With a tag, entries are walked in key order without loading any record.
void WorkArea::forEachKey(const std::function<void(std::string_view key, uint32_t recno)>& action) {
    goCold();
    const auto& del = deletedSet();
    if (order_ == 0) {
        for (uint32_t r = 1; r <= table_.count(); ++r)
            if (!std::binary_search(del.begin(), del.end(), r)) action({}, r);
    } else {
        CdxTag& tag = *orders_[order_ - 1].tag;
        KeyEntry e, f;
        // next() writes the entry after e into f, and the swap makes it current, so keys are
        // exchanged rather than copied. The loop stops when next() reports no further entry.
        for (bool more = tag.first(e); more; more = tag.next(e.key, e.recno, f), e.swap(f))
            if (!std::binary_search(del.begin(), del.end(), e.recno)) action(e.key, e.recno);
    }
    setEof();
}

void WorkArea::forEachKeyFrom(std::string_view from,
                              const std::function<bool(std::string_view key, uint32_t recno)>& action) {
    // Order 0 is refused with Error(Usage): there are no keys to start from.
    goCold();
    if (order_ == 0)
        throw Error(ErrorCode::Usage, "La tabla " + alias_ + " no tiene un orden para recorrer.");
    const auto& del = deletedSet();
    CdxTag& tag = *orders_[order_ - 1].tag;
    // The lowest key that begins with `from`: the rest of the key's bytes at their least.
    std::string start(from.substr(0, tag.spec().keyLength));
    start.resize(tag.spec().keyLength, '\0');
    KeyEntry e, f;
    for (bool more = tag.lowerEntry(start, 0, e); more; more = tag.next(e.key, e.recno, f), e.swap(f))
        if (!std::binary_search(del.begin(), del.end(), e.recno) && !action(e.key, e.recno)) break;
    setEof();
}

// `next` fills a fresh blank record and returns false when the source is exhausted. Records go to
// the table in chunks of kChunkBytes. The index is then either updated entry by entry or rebuilt
// by sorting.
uint32_t WorkArea::bulkAppend(const std::function<bool(std::string&)>& next, const Progress& progress,
                              uint32_t every) {
    goCold();
    // An `every` of 0 is treated as 1 so the modulo below never divides by zero.
    if (every == 0) every = 1;
    const uint32_t before = table_.count();
    // Marked before the first record is written, so an append interrupted before finishChange
    // leaves an index that is detected as interrupted at the next opening.
    markIndexChanging();
    std::string buffer, rec;
    uint32_t inBuffer = 0, added = 0;
    try {
        while (true) {
            // A new blank record each time, so fields that `next` does not set stay blank instead
            // of keeping the previous record's values.
            rec = table_.blankRecord();
            if (!next(rec)) break;
            buffer += rec;
            ++inBuffer;
            ++added;
            if (buffer.size() >= kChunkBytes) {
                table_.appendRecords(buffer, inBuffer);
                buffer.clear();
                inBuffer = 0;
            }
            if (progress && added % every == 0) progress(added);
        }
        table_.appendRecords(buffer, inBuffer);
    } catch (...) {
        // A damaged source or a full disk: the table keeps exactly the records it had.
        table_.truncateRecords(before);
        setEof();
        throw;
    }
    // With every = 100: 250 records give calls at 100, 200 and 250; 200 records give calls at 100
    // and 200 only; none appended gives one call with 0.
    if (progress && (added == 0 || added % every != 0)) progress(added);  // the last count, unless just given
    ++generation_;
    dirty_ = true;
    place_.reset();
    if (cdx_ && added > 0) {
        // Adding 1000 records to 10000 inserts, since 8000 < 10000; adding 2000 rebuilds; fewer
        // than 64 always insert, even into an empty table.
        if (added < 64 || added * 8 < before) {
            // A few records into a large table: inserting them costs less than sorting everything.
            std::string stored;
            // Each new record is read back from the table, and its key is added only to the orders
            // whose FOR condition it meets.
            for (uint32_t r = before + 1; r <= before + added; ++r) {
                table_.read(r, stored);
                for (const Order& o : orders_)
                    if (inOrder(o, stored)) o.tag->insert(keyOf(o, stored), r);
            }
        } else {
            rebuildIndex(tagDefs(), {}, 1);
        }
    }
    finishChange();
    if (added > 0)
        load(table_.count());
    else
        goTop();
    return added;
}

uint32_t WorkArea::appendFrom(const fs::path& sourcePath, const Progress& progress, uint32_t every,
                              Narrowing narrowing) {
    goCold();
    const DbfFile source =
        DbfFile::open(resolveNoCase(sourcePath).value_or(sourcePath), false, File::Lock::Shared);
    struct Pair {
        int to, from;
    };
    std::vector<Pair> pairs;
    // Fields are paired by name. Target fields with no counterpart in the source stay blank in
    // every appended record.
    for (size_t i = 0; i < table_.fields().size(); ++i) {
        const int j = source.fieldIndex(table_.fields()[i].name);
        if (j >= 0) pairs.push_back({static_cast<int>(i), j});
    }
    uint32_t r = 0;
    std::string src;
    return bulkAppend(
        [&](std::string& rec) {
            // `r` persists between calls, so each call resumes after the last source record used,
            // skipping deleted ones, and returns false once past the source's count.
            while (++r <= source.count()) {
                source.read(r, src);
                if (src[0] == DbfFile::kDeleted) continue;
                for (const Pair& p : pairs) {
                    const FieldDef& from = source.fields()[p.from];
                    const FieldDef& to = table_.fields()[p.to];
                    Value v = from.type == FieldType::Memo
                                  ? Value(source.readMemo(source.memoBlock(p.from, src)))
                                  : source.decode(p.from, src);
                    // A memo target is given the value as text (converted as for a 254-wide
                    // character field). That text is written to the table's memo file and its
                    // block number stored in the record.
                    if (to.type == FieldType::Memo) {
                        const Value text = convertValue(v, FieldDef{to.name, FieldType::Character, 254, 0});
                        table_.setMemoBlock(p.to, table_.writeMemo(std::get<std::string>(text)), rec);
                        continue;
                    }
                    const Value value = convertValue(v, to);
                    // Only the text up to its last non-blank counts against the width: "HELLO   "
                    // is refused in a field of width 3 and accepted in one of width 5.
                    if (const auto* text = std::get_if<std::string>(&value);
                        text && narrowing == Narrowing::Refuse) {
                        const size_t used = text->find_last_not_of(' ') + 1;  // npos + 1: all blank
                        if (used > to.width)
                            throw Error(ErrorCode::Overflow, "El texto del campo " + to.name +
                                                                 " del registro " + std::to_string(r) +
                                                                 " de " + source.path().filename().string() +
                                                                 " tiene " + std::to_string(used) +
                                                                 " caracteres, y el campo admite " +
                                                                 std::to_string(to.width) + ".");
                    }
                    try {
                        table_.encode(p.to, value, rec);
                    } catch (const Error& e) {
                        // Only Overflow is reworded: the message gains the record number and the
                        // source's file name, and its final period moves to the end. Other errors
                        // pass unchanged.
                        if (e.code() != ErrorCode::Overflow) throw;
                        std::string what = e.what();
                        if (what.ends_with(".")) what.pop_back();
                        throw Error(ErrorCode::Overflow, what + ", en el registro " + std::to_string(r) +
                                                             " de " + source.path().filename().string() +
                                                             ".");
                    }
                }
                return true;
            }
            return false;
        },
        progress, every);
}

// Each visible record in the current order is written as its stored field bytes, copied without
// decoding, so numbers and dates appear exactly as the table holds them. Memo fields are skipped
// as in appendSdf. The output is written in chunks and ends at EOF through forEach.
void WorkArea::copyToSdf(const fs::path& file) {
    goCold();
    File out = File::create(file);
    std::string buffer;
    uint64_t at = 0;
    const auto& fields = table_.fields();
    forEach([&](WorkArea& a) {
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].type != FieldType::Memo)
                buffer.append(a.record_, table_.fieldOffset(i), fields[i].width);
        buffer += "\r\n";
        if (buffer.size() >= kChunkBytes) {
            out.writeAt(at, buffer);
            at += buffer.size();
            buffer.clear();
        }
    });
    buffer.push_back('\x1A');
    out.writeAt(at, buffer);
}

uint32_t WorkArea::appendSdf(const fs::path& file) {
    goCold();
    // The whole file is read into memory at once, and everything from the first 0x1A on is
    // dropped.
    const File in = File::open(resolveNoCase(file).value_or(file), false, File::Lock::None);
    std::string data(in.size(), '\0');
    data.resize(in.readSome(0, data.data(), data.size()));
    if (const size_t end = data.find('\x1A'); end != std::string::npos) data.resize(end);
    size_t at = 0;
    const auto& fields = table_.fields();
    return bulkAppend(
        [&](std::string& rec) {
            // A last line without a line feed still gives a record; text ending in a line feed
            // gives none after it.
            if (at >= data.size()) return false;
            size_t eol = data.find('\n', at);
            std::string_view line(data.data() + at, (eol == std::string::npos ? data.size() : eol) - at);
            at = eol == std::string::npos ? data.size() : eol + 1;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            size_t cursor = 0;
            for (size_t i = 0; i < fields.size(); ++i) {
                const FieldDef& f = fields[i];
                if (f.type == FieldType::Memo) continue;
                // Fields are cut from the line at their widths in order. With widths 5 and 3, the
                // line "AB" gives "AB   " and "   ". The bounds test keeps substr from throwing
                // once the cursor passes the line's end.
                std::string raw(cursor < line.size() ? line.substr(cursor, f.width) : std::string_view());
                raw.resize(f.width, ' ');
                cursor += f.width;
                switch (f.type) {
                    case FieldType::Character:
                        table_.encode(i, raw, rec);
                        break;
                    case FieldType::Date:
                        table_.encode(i, Date::fromDtos(raw), rec);
                        break;
                    case FieldType::Logical:
                        // Only a first character of T, t, Y or y reads as true; anything else,
                        // blanks included, is false.
                        table_.encode(i, raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y',
                                      rec);
                        break;
                    default:
                        // Every other non-memo type is read as a number.
                        table_.encode(i, parseNumber(raw), rec);
                }
            }
            return true;
        },
        {}, 1);
}

}  // namespace dbf
