/*
 * Keeps each tag's entries in a vector sorted by key bytes, then by record number, so lookups use
 * std::lower_bound and each insert goes in at its lower bound to keep that order. File::open reads
 * the whole file and parses a length-prefixed layout: a marker string, an optional table stamp,
 * then each tag's spec and entries. flush writes the same layout back. Every Tag holds a raw
 * pointer to its File's dirty flag, so an insert or erase marks the file for the next flush, and a
 * Tag must not outlive its File. Numbers are copied as raw 32-bit words in the host's byte order.
 */
#pragma once
// A stand-in for the CDX layer in tests: the CdxFile/CdxTag interface over sorted vectors, kept in a
// simple file of its own (written on flush) so that tables can be closed and opened again, also from a
// child process. It makes no claim about the CDX format; the oracle tests check real CDX files.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dbf/cdx.h"
#include "dbf/error.h"
#include "dbf/files.h"
#include "dbf/workarea.h"

namespace fakeidx {

class Tag : public dbf::CdxTag {
  public:
    // dirty_ stays null here; File::open and File::addTag point it at the owning File's flag right
    // after construction.
    explicit Tag(dbf::TagSpec spec) : spec_(std::move(spec)) {}
    const dbf::TagSpec& spec() const override { return spec_; }
    uint32_t size() override { return static_cast<uint32_t>(e_.size()); }
    dbf::KeyEntry at(uint32_t i) override { return e_.at(i); }
    // Returns the first index whose (key, recno) is not less than the pair. With entries ("AB",1),
    // ("AB",5), ("AC",2), lowerBound("AB",3) gives 1.
    uint32_t lowerBound(std::string_view key, uint32_t recno) override {
        return static_cast<uint32_t>(
            std::lower_bound(e_.begin(), e_.end(), std::make_pair(key, recno), less) - e_.begin());
    }
    // Compares only the first p.size() bytes of each key. Because the keys are sorted in full,
    // these cut-down keys are also in order, so the result is the first entry starting with the
    // prefix or sorting past it. With ("AB",1), ("AC",2), "AC" gives 1 and "A" gives 0.
    uint32_t seekPrefix(std::string_view prefix) override {
        return static_cast<uint32_t>(std::lower_bound(e_.begin(), e_.end(), prefix,
                                                      [](const dbf::KeyEntry& e, std::string_view p) {
                                                          return std::string_view(e.key).substr(0, p.size()) <
                                                                 p;
                                                      }) -
                                     e_.begin());
    }
    // A match needs both the key and the record number, so equal keys of different records are
    // separate entries.
    std::optional<uint32_t> find(std::string_view key, uint32_t recno) override {
        const uint32_t i = lowerBound(key, recno);
        if (i < e_.size() && e_[i].key == key && e_[i].recno == recno) return i;
        return std::nullopt;
    }
    // A key of any other length throws Usage and leaves the entries unchanged. An existing pair
    // inserted again is stored a second time, in front of the first copy.
    void insert(std::string_view key, uint32_t recno) override {
        if (key.size() != spec_.keyLength) throw dbf::Error(dbf::ErrorCode::Usage, "fake index: key length");
        e_.insert(e_.begin() + lowerBound(key, recno), dbf::KeyEntry{std::string(key), recno});
        *dirty_ = true;
    }
    // Removes one copy of the pair and returns false when there is none.
    bool erase(std::string_view key, uint32_t recno) override {
        auto f = find(key, recno);
        if (!f) return false;
        e_.erase(e_.begin() + *f);
        *dirty_ = true;
        return true;
    }

    // Orders by byte comparison of the keys, breaking ties by record number. This is the same
    // order that addTag's sort uses, which the lower_bound calls depend on.
    static bool less(const dbf::KeyEntry& e, const std::pair<std::string_view, uint32_t>& k) {
        const int c = std::string_view(e.key).compare(k.first);
        return c < 0 || (c == 0 && e.recno < k.second);
    }

    dbf::TagSpec spec_;
    // Always sorted by less; open pushes entries in file order and so relies on flush having
    // written them sorted.
    std::vector<dbf::KeyEntry> e_;
    // Points at the owning File's dirty_, shared by all of its tags.
    bool* dirty_ = nullptr;
};

class File : public dbf::CdxFile {
  public:
    // Opens the file under an exclusive lock, which file_ holds for the File's lifetime, and reads
    // it whole into memory. Every read goes through need, which throws Corrupt instead of reading
    // past the end of a short or damaged file. The reads must follow the exact order that flush
    // writes.
    static std::unique_ptr<File> open(const std::filesystem::path& path) {
        auto f = std::make_unique<File>();
        f->file_ = dbf::File::open(path, true, dbf::File::Lock::Exclusive);
        std::string data(f->file_.size(), '\0');
        f->file_.readAt(0, data.data(), data.size());
        size_t p = 0;
        auto need = [&](size_t n) {
            if (p + n > data.size()) throw dbf::Error(dbf::ErrorCode::Corrupt, "fake index damaged");
        };
        auto u32 = [&] {
            need(4);
            uint32_t v;
            std::memcpy(&v, data.data() + p, 4);
            p += 4;
            return v;
        };
        auto str = [&] {
            const uint32_t n = u32();
            need(n);
            std::string s = data.substr(p, n);
            p += n;
            return s;
        };
        if (str() != "FAKECDX3") throw dbf::Error(dbf::ErrorCode::Corrupt, "not a fake index");
        // Reads the low half, then the high half: words 0x00000001 then 0x00000002 give
        // 0x0000000200000001.
        auto u64 = [&] {
            uint64_t v = u32();
            return v | static_cast<uint64_t>(u32()) << 32;
        };
        // A nonzero flag word means a stamp follows. Each optional member of the stamp is preceded
        // by its own flag.
        if (u32()) {
            dbf::TableStamp st;
            st.size = u32();
            st.size |= static_cast<uint64_t>(u32()) << 32;
            uint64_t ns = u32();
            ns |= static_cast<uint64_t>(u32()) << 32;
            st.modifiedNs = static_cast<int64_t>(ns);
            st.records = u32();
            st.deleted = u32();
            if (u32()) st.changedNs = static_cast<int64_t>(u64());
            if (u32()) st.contents = u64();
            f->stamp_ = st;
        }
        const uint32_t tags = u32();
        for (uint32_t t = 0; t < tags; ++t) {
            dbf::TagSpec s;
            s.name = str();
            s.keyExpr = str();
            s.forExpr = str();
            // Only the low 16 bits of the stored word are kept.
            s.keyLength = static_cast<uint16_t>(u32());
            // Any nonzero word means Binary; zero means Character.
            s.kind = u32() ? dbf::KeyKind::Binary : dbf::KeyKind::Character;
            auto tag = std::make_unique<Tag>(s);
            tag->dirty_ = &f->dirty_;
            const uint32_t n = u32();
            for (uint32_t i = 0; i < n; ++i) {
                std::string k = str();
                tag->e_.push_back({std::move(k), u32()});
            }
            f->tags_.push_back(std::move(tag));
        }
        // dirty_ is still false, so a flush right after open writes nothing.
        return f;
    }
    // Sets dirty_ so that the flush is not skipped, which gives a new file the marker and a zero
    // tag count at once, ready for open.
    static std::unique_ptr<File> create(const std::filesystem::path& path) {
        auto f = std::make_unique<File>();
        f->file_ = dbf::File::create(path);
        f->dirty_ = true;
        f->flush();
        return f;
    }

    size_t tagCount() const override { return tags_.size(); }
    // at() throws std::out_of_range for an index past the last tag.
    dbf::CdxTag& tag(size_t i) override { return *tags_.at(i); }
    // Compares names without regard to case and returns the first match, or null when there is
    // none.
    dbf::CdxTag* findTag(std::string_view name) override {
        for (auto& t : tags_)
            if (strcasecmp(t->spec_.name.c_str(), std::string(name).c_str()) == 0) return t.get();
        return nullptr;
    }
    // Upper-cases the name, sorts the entries into lower_bound order, and drops any tag whose name
    // equals the upper-cased one. The new tag then goes at the end. References to a dropped tag
    // from earlier tag() or findTag calls no longer refer to a live object. The change is only
    // marked dirty, not written.
    dbf::CdxTag& addTag(const dbf::TagSpec& spec, std::vector<dbf::KeyEntry> entries) override {
        dbf::TagSpec s = spec;
        for (char& c : s.name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        auto tag = std::make_unique<Tag>(s);
        tag->dirty_ = &dirty_;
        std::sort(entries.begin(), entries.end(), [](const dbf::KeyEntry& a, const dbf::KeyEntry& b) {
            return a.key < b.key || (a.key == b.key && a.recno < b.recno);
        });
        tag->e_ = std::move(entries);
        tags_.erase(
            std::remove_if(tags_.begin(), tags_.end(), [&](auto& t) { return t->spec_.name == s.name; }),
            tags_.end());
        tags_.push_back(std::move(tag));
        dirty_ = true;
        return *tags_.back();
    }
    // Builds the whole image in memory, in the layout that open parses, and writes it only when
    // something changed.
    void flush() override {
        if (!dirty_) return;
        std::string out;
        auto u32 = [&](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
        auto str = [&](const std::string& s) {
            u32(static_cast<uint32_t>(s.size()));
            out += s;
        };
        auto u64 = [&](uint64_t v) {
            u32(static_cast<uint32_t>(v));
            u32(static_cast<uint32_t>(v >> 32));
        };
        str("FAKECDX3");
        u32(stamp_ ? 1 : 0);
        if (stamp_) {
            u32(static_cast<uint32_t>(stamp_->size));
            u32(static_cast<uint32_t>(stamp_->size >> 32));
            u32(static_cast<uint32_t>(static_cast<uint64_t>(stamp_->modifiedNs)));
            u32(static_cast<uint32_t>(static_cast<uint64_t>(stamp_->modifiedNs) >> 32));
            u32(stamp_->records);
            u32(stamp_->deleted);
            u32(stamp_->changedNs.has_value());
            if (stamp_->changedNs) u64(static_cast<uint64_t>(*stamp_->changedNs));
            u32(stamp_->contents.has_value());
            if (stamp_->contents) u64(*stamp_->contents);
        }
        u32(static_cast<uint32_t>(tags_.size()));
        for (auto& t : tags_) {
            str(t->spec_.name);
            str(t->spec_.keyExpr);
            str(t->spec_.forExpr);
            u32(t->spec_.keyLength);
            // Writes 1 for Binary and 0 for every other kind, which open reads back as Character.
            u32(t->spec_.kind == dbf::KeyKind::Binary);
            u32(static_cast<uint32_t>(t->e_.size()));
            for (auto& e : t->e_) {
                str(e.key);
                u32(e.recno);
            }
        }
        // Truncating first keeps the tail of a longer old image from surviving after a shorter
        // write.
        file_.truncate(0);
        file_.writeAt(0, out);
        // Cleared only after the write returns, so a write that throws leaves the file marked for
        // another try.
        dirty_ = false;
    }

    std::optional<dbf::TableStamp> tableStamp() const override { return stamp_; }
    // Unlike tag changes, a new stamp is written at once.
    void setTableStamp(const dbf::TableStamp& st) override {
        stamp_ = st;
        dirty_ = true;
        flush();
    }

  private:
    std::optional<dbf::TableStamp> stamp_;
    dbf::File file_;
    std::vector<std::unique_ptr<Tag>> tags_;
    bool dirty_ = false;
};

// The opener ignores the TagKindOf argument, since each tag's kind is read from the file itself.
inline dbf::IndexFactory factory() {
    return {[](const std::filesystem::path& p, const dbf::TagKindOf&) -> std::unique_ptr<dbf::CdxFile> {
                return File::open(p);
            },
            [](const std::filesystem::path& p) -> std::unique_ptr<dbf::CdxFile> { return File::create(p); }};
}

}  // namespace fakeidx
