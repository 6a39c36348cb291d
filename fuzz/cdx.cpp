// Fuzzes the CDX reader with arbitrary file contents, and the writer against the reader: whatever file
// opens and reads through without an Error, its entries must come out in order and be found again by search;
// after random inserts, erases, a new tag and a flush, the file must open again with exactly the entries
// expected.
//
// Seeds: fuzz/corpus/cdx: small files written by this layer, inputs that once found faults, a recipe
// index with its thirteen tags as the program writes it (fuzz/support/make_seeds.cpp), and the indexes
// the program wrote over 300-recipe tables that python3-dbf, Perl XBase and an office suite's dBase save
// had changed (recetas-after-*.cdx, fuzz/support/foreign_seeds.sh). Run with tools/fuzz.sh 600 cdx.

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "dbf/cdx.h"

using namespace dbf;

namespace {

std::filesystem::path workFile() {
    static const std::filesystem::path file = [] {
        std::string dir =
            std::filesystem::exists("/dev/shm") ? "/dev/shm/cdxfuzz-XXXXXX" : "/tmp/cdxfuzz-XXXXXX";
        if (!mkdtemp(dir.data())) abort();
        return std::filesystem::path(dir) / "f.cdx";
    }();
    return file;
}

[[noreturn]] void bug(const std::string& what) {
    std::fprintf(stderr, "CDX fuzz: %s\n", what.c_str());
    abort();
}

bool less(const KeyEntry& a, const KeyEntry& b) {
    return a.key != b.key ? a.key < b.key : a.recno < b.recno;
}

struct Model {
    TagSpec spec;
    std::set<std::pair<std::string, uint32_t>> entries;
};

// The same rule the tags apply to a unique key: the lowest record keeps it.
void modelInsert(Model& m, const std::string& key, uint32_t rec) {
    if (m.spec.unique) {
        auto it = m.entries.lower_bound({key, 0});
        if (it != m.entries.end() && it->first == key) {
            if (rec >= it->second) return;
            m.entries.erase(it);
        }
    }
    m.entries.insert({key, rec});
}

bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
               return up(x) == up(y);
           });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto file = workFile();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const bool allBinary = size > 100 && (data[100] & 1);
    const KeyKindOf kindOf =
        allBinary ? KeyKindOf([](const TagSpec&) { return KeyKind::Binary; }) : KeyKindOf();

    std::unique_ptr<CdxFile> f;
    try {
        f = CdxFile::open(file, kindOf);
    } catch (const Error&) {
        return 0;
    }
    if (f->tagCount() > 32) return 0;

    // Pages are read and checked as they are reached: damage may show here, as an Error, never a crash.
    std::vector<Model> models;
    try {
        for (size_t t = 0; t < f->tagCount(); ++t) {
            CdxTag& tag = f->tag(t);
            Model m{tag.spec(), {}};
            const uint32_t n = tag.size();
            if (n > 50000) return 0;
            KeyEntry prev;
            for (uint32_t i = 0; i < n; ++i) {
                KeyEntry e = tag.at(i);
                if (e.key.size() != m.spec.keyLength) bug("key of the wrong length");
                if (i && !less(prev, e)) bug("entries out of order");
                if (i % 7 == 0) {
                    if (tag.lowerBound(e.key, e.recno) != i) bug("lowerBound does not find an entry");
                    if (tag.find(e.key, e.recno) != i) bug("find does not find an entry");
                    if (tag.seekPrefix(e.key.substr(0, 1)) > i) bug("seekPrefix past an entry");
                }
                m.entries.insert({e.key, e.recno});
                prev = std::move(e);
            }
            models.push_back(std::move(m));
        }
    } catch (const Error&) {
        return 0;
    }

    // Changes driven by the input itself.
    std::seed_seq seq(data, data + std::min<size_t>(size, 64));
    std::mt19937 rng(seq);
    try {
        for (size_t t = 0; t < std::min<size_t>(models.size(), 3); ++t) {
            CdxTag& tag = f->tag(t);
            Model& m = models[t];
            const uint16_t K = m.spec.keyLength;
            for (int op = 0; op < 40; ++op) {
                if (rng() % 3 == 0 && !m.entries.empty()) {
                    auto it = m.entries.begin();
                    std::advance(it, rng() % m.entries.size());
                    if (!tag.erase(it->first, it->second)) bug("erase of a present entry failed");
                    m.entries.erase(it);
                    continue;
                }
                std::string key(K, rng() % 2 ? ' ' : '\0');
                if (!m.entries.empty() && rng() % 2)
                    key = std::next(m.entries.begin(), rng() % m.entries.size())->first;
                const uint32_t changes = rng() % 4;
                for (uint32_t c = 0; c < changes; ++c)
                    key[rng() % K] = static_cast<char>("AB \x01\xFF"[rng() % 5]);
                const uint32_t rec = static_cast<uint32_t>(1 + rng() % (rng() % 2 ? 100 : 0x7FFFFFFF));
                tag.insert(key, rec);
                modelInsert(m, key, rec);
            }
        }
        // A new tag (replacing any of the same name).
        Model fresh{{"FZ", "UPPER(X)", "", static_cast<uint16_t>(1 + rng() % 40),
                     allBinary ? KeyKind::Binary : KeyKind::Character, rng() % 2 == 0, false},
                    {}};
        std::vector<KeyEntry> entries;
        for (uint32_t i = 0, n = rng() % 300; i < n; ++i) {
            std::string key(fresh.spec.keyLength, ' ');
            for (char& c : key) c = static_cast<char>("AB "[rng() % 3]);
            entries.push_back({key, static_cast<uint32_t>(1 + rng() % 1000)});
        }
        f->addTag(fresh.spec, entries);
        for (const auto& e : entries) modelInsert(fresh, e.key, e.recno);
        for (auto it = models.begin(); it != models.end(); ++it) {
            if (sameName(it->spec.name, "FZ")) {
                models.erase(it);
                break;
            }
        }
        models.push_back(std::move(fresh));
        f->flush();
    } catch (const Error& e) {
        // A change reaches what the reading did not (sibling links, the free list): damage found there
        // is an Error too. Anything else is a fault of ours.
        if (e.code() == ErrorCode::Corrupt) return 0;
        bug(std::string("a change failed: ") + e.what());
    }
    f.reset();

    try {
        f = CdxFile::open(file, kindOf);
    } catch (const Error& e) {
        bug(std::string("our own file does not open: ") + e.what());
    }
    if (f->tagCount() != models.size()) bug("tag count changed");
    for (size_t t = 0; t < models.size(); ++t) {
        CdxTag& tag = f->tag(t);
        const Model& m = models[t];
        if (tag.spec().name != m.spec.name || tag.spec().keyLength != m.spec.keyLength ||
            tag.spec().keyExpr != m.spec.keyExpr || tag.spec().unique != m.spec.unique)
            bug("tag header changed");
        if (tag.size() != m.entries.size())
            bug("tag " + m.spec.name + ": " + std::to_string(tag.size()) + " entries, model " +
                std::to_string(m.entries.size()));
        uint32_t i = 0;
        for (const auto& [key, rec] : m.entries) {
            const KeyEntry e = tag.at(i++);
            if (e.key != key || e.recno != rec)
                bug("tag " + m.spec.name + " entry " + std::to_string(i - 1) +
                    " differs from the model: record " + std::to_string(e.recno) + " instead of " +
                    std::to_string(rec));
        }
    }
    return 0;
}
