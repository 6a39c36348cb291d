// Compound index files: the file header and its tag directory, tag headers, and the rules that keep an
// open file either fully written or recognisably unfinished (see cdx_store.h).
//
// File layout: offset 0 holds a 1024-byte header whose tree (key length 10) is the tag directory: each
// entry is a tag name padded with blanks and, in place of a record number, the offset of that tag's own
// 1024-byte header. Tags are listed in creation order, which is the order of their header offsets: a
// new header always goes at the end of the file. Tag header: 0 root, 4 free-page list head (file header
// only), 8 change counter, 12 key length, 14 options (0x01 unique, 0x08 FOR, 0x20 compact, 0x40
// compound, 0x80 directory), 15 signature, 502 descending, 504/506 FOR position and length, 508/510 key
// position and length (lengths count the NUL), 512.. the expression texts.

#include <algorithm>
#include <cstring>

#include "dbf/cdx.h"
#include "dbf/cdx_store.h"
#include "dbf/cdx_tree.h"
#include "dbf/charset.h"
#include "dbf/keysort.h"

namespace dbf {

namespace {

using namespace cdx;

// The directory tree's keys are tag names padded with blanks to this length, so a tag name has at
// most 10 characters (checkedSpec).
constexpr uint16_t kDirKey = 10;
// Bits of the options byte at offset 14 of a header: every tag written here gets compound and
// compact, the directory header also the directory bit, and unique and FOR only as its spec says.
constexpr uint8_t kOptUnique = 0x01, kOptFor = 0x08, kOptCompact = 0x20, kOptCompound = 0x40, kOptDir = 0x80;

// Directory key of a tag: "PRICE" becomes "PRICE" followed by five blanks. The directory tree
// compares these bytes, so inserts and erases must pad the same way.
std::string dirKey(const std::string& name) {
    std::string k = name;
    k.resize(kDirKey, ' ');
    return k;
}

// Fallback when the caller gives no kind. "PRICE" with K = 8 is binary. "UPPER(NAME)" with K = 8
// is character, because of the parentheses. "PRICE" with K = 10 is character.
KeyKind guessKind(const TagSpec& spec) {
    const bool bareName =
        !spec.keyExpr.empty() && std::all_of(spec.keyExpr.begin(), spec.keyExpr.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        });
    return spec.keyLength == 8 && bareName ? KeyKind::Binary : KeyKind::Character;
}

// Fills both header pages. The first holds the root, key length, options, signature and expression
// positions. The second holds the key text, a NUL, then the FOR text; the memset leaves each text
// NUL-ended. E.g. keyExpr "NAME" with no FOR: key at 0, length 5; FOR at 5, length 1.
void composeHeader(uint8_t* h, uint32_t root, uint16_t K, uint8_t options, std::string_view keyExpr,
                   std::string_view forExpr, bool descending) {
    std::memset(h, 0, 2 * kPage);
    putLe32(h, root);
    putLe16(h + 12, K);
    h[14] = options;
    h[15] = 1;
    putLe16(h + 502, descending ? 1 : 0);
    putLe16(h + 504, static_cast<uint32_t>(keyExpr.size() + 1));
    putLe16(h + 506, static_cast<uint32_t>(forExpr.size() + 1));
    putLe16(h + 508, 0);
    putLe16(h + 510, static_cast<uint32_t>(keyExpr.size() + 1));
    std::memcpy(h + kPage, keyExpr.data(), keyExpr.size());
    std::memcpy(h + kPage + keyExpr.size() + 1, forExpr.data(), forExpr.size());
}

// Misuse by the caller (bad key length, record 0, unsorted input) is reported as Error(Usage),
// never as damage to the file.
[[noreturn]] void usage(const std::string& what) {
    throw Error(ErrorCode::Usage, what);
}

class FileImpl;

// One tag of an open file: its entry tree, the first page of its header (kept so the root can be
// rewritten), a walk position reused by next/prev, and entries waiting to go in. Every read
// settles waiting entries first and runs through the file's reading(); every change runs through
// its changing().
class TagImpl final : public CdxTag {
  public:
    TagImpl(FileImpl& file, TagSpec spec, uint32_t header, const uint8_t* head, uint32_t root);

    const TagSpec& spec() const override { return spec_; }
    uint32_t size() override;
    KeyEntry at(uint32_t ordinal) override;
    uint32_t lowerBound(std::string_view key, uint32_t recno) override;
    uint32_t seekPrefix(std::string_view prefix) override;
    std::optional<uint32_t> find(std::string_view key, uint32_t recno) override;
    void insert(std::string_view key, uint32_t recno) override;
    bool erase(std::string_view key, uint32_t recno) override;
    bool first(KeyEntry& out) override;
    bool last(KeyEntry& out) override;
    bool lowerEntry(std::string_view key, uint32_t recno, KeyEntry& out) override;
    bool next(std::string_view key, uint32_t recno, KeyEntry& out) override;
    bool prev(std::string_view key, uint32_t recno, KeyEntry& out) override;

    uint32_t header() const { return header_; }
    Tree& tree() { return tree_; }
    void syncRoot(Store& store);
    // Ignored while entries are pending: the count a caller knows includes them, but knownSize_
    // counts only entries already in the tree.
    void knowSize(uint32_t entries) override {
        if (!pending_) knownSize_ = entries;
    }
    // The entries added but not yet in the tree go into it.
    void settle();

  private:
    // Runs a read: pending entries go into the tree first, so the answer includes them. The file
    // then checks it is usable and trims its cache before the call.
    template <class F>
    auto use(F&& f);
    void mergePending(KeySorter& sorted);
    void checkKey(std::string_view key) const;
    std::optional<uint32_t> findIn(std::string_view key, uint32_t recno);
    // Whether the tag holds (key, recno); the record of the first entry with `key`. Both found without
    // an ordinal, so without counting the entries to their left (which a first change of a tag just
    // opened would otherwise read the whole tree for).
    bool holds(std::string_view key, uint32_t recno);
    std::optional<uint32_t> firstWith(std::string_view key);
    // The known count when there is one. Otherwise the tree counts its entries, which is the
    // costly path that knowSize and the bulk writers spare later calls.
    uint32_t entries() { return knownSize_ ? static_cast<uint32_t>(*knownSize_) : tree_.size(); }
    // The walk's last place, when it is still the entry (key, recno).
    bool at(std::string_view key, uint32_t recno, Tree::Pos& p);
    bool give(const Tree::Pos& p, KeyEntry& out);

    FileImpl& file_;
    TagSpec spec_;
    uint32_t header_;
    uint8_t head_[kPage];
    Tree tree_;
    Tree::Pos walk_;  // where the last walk call ended, while walkVersion_ is the tree's version
    uint64_t walkVersion_ = ~uint64_t{0};
    // Entries added since the tree last took them in (tags that are not unique): a run of appends puts
    // its keys here, and the tree takes them in key order when the tag is next used or the file
    // flushed. Many at once are merged with the tree's entries into a tree written anew.
    std::unique_ptr<KeySorter> pending_;
    size_t pendingCount_ = 0;
    std::optional<uint64_t> knownSize_;  // entries in the tree, when known without counting them
};

// The open file: its page store, the directory tree mapping padded tag names to header offsets,
// and the tags sorted by header offset. Opening builds these from the headers. Each change runs
// through changing(), which writes moved roots back into the headers. A failed change leaves the
// object broken for good.
class FileImpl final : public CdxFile {
  public:
    // folder_ is handed to each tag's KeySorter as its working folder: the index's own folder, or
    // the current folder for a bare file name.
    FileImpl(const std::filesystem::path& path, bool create)
        : store_(path, create),
          folder_(path.has_parent_path() ? path.parent_path() : std::filesystem::path(".")) {}
    ~FileImpl() override;

    void openExisting(const KeyKindOf& kindOf);
    void createEmpty();

    size_t tagCount() const override { return tags_.size(); }
    CdxTag& tag(size_t index) override;
    CdxTag* findTag(std::string_view name) override;
    CdxTag& addTag(const TagSpec& spec, std::vector<KeyEntry> entries) override;
    CdxTag& addSortedTag(const TagSpec& spec, EntrySource& sorted) override;
    void flush() override;
    void flushUnderTableMark() override;
    std::optional<TableStamp> tableStamp() const override;
    void setTableStamp(const TableStamp& stamp) override;
    void beginDeferredChange() override;
    void flushDeferred(const std::array<uint8_t, 16>& boot) override;
    bool syncDeferred() override;
    bool deferred() const override { return store_.unsynced(); }
    std::optional<std::array<uint8_t, 16>> deferredBoot() const override;

    Store& store() { return store_; }
    const std::filesystem::path& folder() const { return folder_; }
    void settleAll() {
        for (auto& t : tags_) t->settle();
    }

    // Read access: refuses a broken file, holds a LeavesInUse guard for the call and trims the
    // store before it, then returns f()'s result.
    template <class F>
    auto reading(F&& f) {
        usable();
        const LeavesInUse busy;
        store_.trim();
        return f();
    }

    // Runs a change. Anything thrown half-way leaves the in-memory trees unknown: the file is then
    // abandoned (its on-disk mark stays, so the next opening asks for a rebuild) and refuses all use.
    template <class F>
    void changing(F&& f) {
        usable();
        const LeavesInUse busy;
        store_.trim();
        // The change is begun in the store before f runs, so whatever f writes comes under the
        // being-updated stamp described in cdx.h.
        store_.beginChange();
        try {
            f();
            // After f, each tag whose root moved has it rewritten in its header, and the
            // directory's root goes into the file header. This keeps the headers matching the
            // trees before any flush.
            for (auto& t : tags_) t->syncRoot(store_);
            putLe32(store_.head(), dir_->root());
        } catch (...) {
            broken_ = true;
            store_.abandon();
            throw;
        }
    }

  private:
    // Reads, changes and flushes check this first. A broken file then throws Error(Corrupt) rather
    // than working on trees left half-changed.
    void usable() const {
        if (broken_) store_.corrupt("quedó a medio modificar y hay que regenerarlo");
    }
    TagImpl* findImpl(std::string_view name);

    Store store_;
    std::filesystem::path folder_;
    std::unique_ptr<Tree> dir_;
    std::vector<std::unique_ptr<TagImpl>> tags_;  // by header offset
    bool broken_ = false;
};

// Only the first header page is copied: it holds the root, the one field this object later
// rewrites (syncRoot).
TagImpl::TagImpl(FileImpl& file, TagSpec spec, uint32_t header, const uint8_t* head, uint32_t root)
    : file_(file),
      spec_(std::move(spec)),
      header_(header),
      tree_(file.store(), spec_.keyLength, keyFiller(spec_.kind), root) {
    std::memcpy(head_, head, kPage);
}

template <class F>
auto TagImpl::use(F&& f) {
    settle();
    return file_.reading(std::forward<F>(f));
}

// Writes the header page only when the tree's root differs from the recorded one, so a change that
// leaves the root alone costs no header write.
void TagImpl::syncRoot(Store& store) {
    if (le32(head_) == tree_.root()) return;
    putLe32(head_, tree_.root());
    store.putRaw(header_, head_);
}

// Keys must be exactly keyLength bytes. A shorter key is not padded here; it is refused with
// Error(Usage).
void TagImpl::checkKey(std::string_view key) const {
    if (key.size() != spec_.keyLength)
        usage("Clave de " + std::to_string(key.size()) + " bytes para el índice " + spec_.name + " (son " +
              std::to_string(spec_.keyLength) + ").");
}

uint32_t TagImpl::size() {
    return use([&] { return entries(); });
}

// Ordinals are checked against the count: asking for entry size() or beyond is Error(Usage), not
// an empty entry.
KeyEntry TagImpl::at(uint32_t ordinal) {
    return use([&] {
        if (ordinal >= entries())
            usage("Posición " + std::to_string(ordinal) + " fuera del índice " + spec_.name + ".");
        KeyEntry e;
        tree_.at(ordinal, e.key, e.recno);
        return e;
    });
}

uint32_t TagImpl::lowerBound(std::string_view key, uint32_t recno) {
    checkKey(key);
    return use([&] { return tree_.lowerBound(key.data(), recno); });
}

uint32_t TagImpl::seekPrefix(std::string_view prefix) {
    if (prefix.size() > spec_.keyLength)
        usage("Valor de búsqueda más largo que la clave del índice " + spec_.name + ".");
    // Every key starting with the prefix sorts at or after the prefix padded with the lowest bytes.
    std::string key(prefix);
    // E.g. K = 5 and prefix "SM": the seek key is "SM" plus three NUL bytes, with record 0. Record
    // 0 is below any stored entry, since insert refuses it. The result is the first entry whose
    // first two bytes are >= "SM".
    key.resize(spec_.keyLength, '\0');
    return use([&] { return tree_.lowerBound(key.data(), 0); });
}

// Exact lookup with an ordinal: lowerBound also gives the leaf and slot it stopped at. No leaf
// (past the end), or a slot holding another record or key, means the entry is absent.
std::optional<uint32_t> TagImpl::findIn(std::string_view key, uint32_t recno) {
    const Node* leaf = nullptr;
    size_t i = 0;
    const uint32_t o = tree_.lowerBound(key.data(), recno, &leaf, &i);
    if (!leaf || leaf->recs[i] != recno || std::memcmp(leaf->key(i), key.data(), key.size()) != 0)
        return std::nullopt;
    return o;
}

// Seeks to the first entry at or after (key, recno) and checks that it is exactly that pair.
bool TagImpl::holds(std::string_view key, uint32_t recno) {
    Tree::Pos p;
    if (!tree_.seek(key.data(), recno, p)) return false;
    const EntryRef e = tree_.entry(p);
    return e.rec == recno && std::memcmp(e.key, key.data(), key.size()) == 0;
}

// Seeking with record 0 lands on the first entry with this key, if any; that entry holds the key's
// lowest record number. A different key there means no entry holds it.
std::optional<uint32_t> TagImpl::firstWith(std::string_view key) {
    Tree::Pos p;
    if (!tree_.seek(key.data(), 0, p)) return std::nullopt;
    const EntryRef e = tree_.entry(p);
    if (std::memcmp(e.key, key.data(), key.size()) != 0) return std::nullopt;
    return e.rec;
}

std::optional<uint32_t> TagImpl::find(std::string_view key, uint32_t recno) {
    checkKey(key);
    return use([&] { return findIn(key, recno); });
}

void TagImpl::insert(std::string_view key, uint32_t recno) {
    checkKey(key);
    if (recno == 0) usage("Número de registro 0 en el índice " + spec_.name + ".");
    if (!spec_.unique) {
        // The file says "being updated" before the caller writes the record this entry is for.
        file_.changing([] {});
        // The sorter is made on the first insert after a settle. Each tag gets an equal share of
        // sortMemory(): with three tags, a third each.
        if (!pending_)
            pending_ = std::make_unique<KeySorter>(spec_.keyLength, keyFiller(spec_.kind),
                                                   sortMemory() / file_.tagCount(), file_.folder());
        pending_->add(key.data(), recno);
        ++pendingCount_;
        return;
    }
    // A unique tag decides in a read pass first, so a dropped entry starts no change. E.g. key
    // held by record 7: inserting record 9 is dropped, inserting record 3 replaces 7, and
    // inserting 7 itself is dropped too.
    std::optional<uint32_t> replaced;
    const bool wanted = use([&] {
        const std::optional<uint32_t> holder = firstWith(key);
        if (!holder) return true;
        if (recno >= *holder) return false;  // the lower record keeps the key
        replaced = holder;
        return true;
    });
    if (!wanted) return;
    file_.changing([&] {
        // knownSize_ follows only the calls the tree reports as done, so the count stays in step
        // with the tree.
        if (replaced && tree_.erase(key.data(), *replaced) && knownSize_) --*knownSize_;
        if (tree_.insert(key.data(), recno) && knownSize_) ++*knownSize_;
    });
}

bool TagImpl::erase(std::string_view key, uint32_t recno) {
    checkKey(key);
    // An absent entry returns false from a read pass, without starting a change and so without
    // stamping the file.
    if (!use([&] { return holds(key, recno); })) return false;
    file_.changing([&] {
        if (tree_.erase(key.data(), recno) && knownSize_) --*knownSize_;
    });
    return true;
}

// Puts waiting entries into the tree. It runs before every read (use), in every flush and in the
// destructor.
void TagImpl::settle() {
    if (!pending_) return;
    // pending_ is emptied before the change starts, so the tag has nothing waiting from here on
    // even if the change throws, and knowSize applies again.
    const std::unique_ptr<KeySorter> sorted = std::move(pending_);
    const size_t n = pendingCount_;
    pendingCount_ = 0;
    sorted->finish();
    file_.changing([&] {
        // A few go in one by one; many, against a tree not many times their number, by a merge.
        constexpr size_t kFew = 256;
        // E.g. 1000 waiting against 5000 in the tree: 8000 >= 5000, so they merge. Against 100000
        // they go in one by one, and 256 or fewer always do.
        if (n > kFew && n * 8 >= entries()) return mergePending(*sorted);
        const char* key = nullptr;
        uint32_t rec = 0;
        for (size_t i = 1; sorted->next(key, rec); ++i) {
            if (tree_.insert(key, rec) && knownSize_) ++*knownSize_;
            // Trims the store every 1024 inserts, as reading() does before each read, so a long
            // run is not held to a single trim.
            if (i % 1024 == 0) file_.store().trim();
        }
    });
}

// Two-way merge of the tree's entries and the sorted pending ones into a new tree. At each step
// the smaller goes out, the tree's on a tie. On a tie both sides advance, so a pending entry
// already in the tree is written once. The writer builds fresh pages.
void TagImpl::mergePending(KeySorter& sorted) {
    const uint16_t K = spec_.keyLength;
    TreeWriter writer(file_.store(), K, keyFiller(spec_.kind));
    Tree::Pos at;
    bool inTree = tree_.first(at);
    const char* key = nullptr;
    uint32_t rec = 0;
    bool inPending = sorted.next(key, rec);
    std::string last;
    uint32_t lastRec = 0;
    for (size_t i = 1; inTree || inPending; ++i) {
        int c = 1;  // > 0: the pending entry comes first
        EntryRef e{};
        if (inTree) {
            e = tree_.entry(at);
            c = inPending ? compareEntry(e.key, e.rec, key, rec, K) : -1;
        }
        const char* k = c <= 0 ? e.key : key;
        const uint32_t r = c <= 0 ? e.rec : rec;
        if (last.empty() || r != lastRec || std::memcmp(k, last.data(), K) != 0) {  // exact repeats once
            writer.add(k, r);
            last.assign(k, K);
            lastRec = r;
        }
        if (c <= 0) inTree = tree_.next(at);
        if (c >= 0) inPending = sorted.next(key, rec);
        if (i % 4096 == 0) file_.store().trim();  // the old leaves read so far need not stay
    }
    const uint32_t root = writer.finish();
    tree_.releaseAll();  // only now: the writer must not take the old tree's pages
    tree_.replaceRoot(root);
    // The writer's count is exact for the new tree, so size() needs no counting afterwards.
    knownSize_ = writer.count();
}

// Hands an entry out and remembers its place with the tree's version, so a following next or prev
// from this entry steps on without a seek.
bool TagImpl::give(const Tree::Pos& p, KeyEntry& out) {
    const EntryRef e = tree_.entry(p);
    out.key.assign(e.key, spec_.keyLength);
    out.recno = e.rec;
    walk_ = p;
    walkVersion_ = tree_.version();
    return true;
}

// The remembered place is reused only when the tree is unchanged (same version) and it still holds
// exactly (key, recno). Otherwise the callers seek.
bool TagImpl::at(std::string_view key, uint32_t recno, Tree::Pos& p) {
    if (walkVersion_ != tree_.version()) return false;
    const EntryRef e = tree_.entry(walk_);
    if (e.rec != recno || std::memcmp(e.key, key.data(), key.size()) != 0) return false;
    p = walk_;
    return true;
}

bool TagImpl::first(KeyEntry& out) {
    return use([&] {
        Tree::Pos p;
        return tree_.first(p) && give(p, out);
    });
}

bool TagImpl::last(KeyEntry& out) {
    return use([&] {
        Tree::Pos p;
        return tree_.last(p) && give(p, out);
    });
}

bool TagImpl::lowerEntry(std::string_view key, uint32_t recno, KeyEntry& out) {
    checkKey(key);
    return use([&] {
        Tree::Pos p;
        return tree_.seek(key.data(), recno, p) && give(p, out);
    });
}

bool TagImpl::next(std::string_view key, uint32_t recno, KeyEntry& out) {
    checkKey(key);
    return use([&] {
        Tree::Pos p;
        // Without a remembered place, seek to the first entry at or after the pair.
        if (!at(key, recno, p)) {
            if (!tree_.seek(key.data(), recno, p)) return false;
            const EntryRef e = tree_.entry(p);
            // A seek landing on a larger entry means the pair is not in the tag, and that larger
            // entry is already the answer. Landing on the pair itself means the answer is the step
            // past it.
            if (e.rec != recno || std::memcmp(e.key, key.data(), key.size()) != 0) return give(p, out);
        }
        return tree_.next(p) && give(p, out);
    });
}

bool TagImpl::prev(std::string_view key, uint32_t recno, KeyEntry& out) {
    checkKey(key);
    return use([&] {
        Tree::Pos p;
        if (!at(key, recno, p)) {
            // With nothing at or after the pair, every entry lies before it, so the answer is the
            // last one. Otherwise it is the entry before the seek point, whether or not the pair
            // is present.
            if (!tree_.seek(key.data(), recno, p)) return tree_.last(p) && give(p, out);
        }
        return tree_.prev(p) && give(p, out);
    });
}

// Nothing to do for a broken file, whose trees are not to be written, or an unchanged one.
// Otherwise pending entries go in and the pages are flushed.
FileImpl::~FileImpl() {
    if (broken_ || !store_.changed()) return;
    try {
        settleAll();
        store_.flush();
    } catch (...) {
        // Cannot report from here; the file keeps its in-progress mark and is rebuilt when next opened.
    }
}

// A new file: two header pages, then the directory's empty root after them. The header is composed
// with root 2*kPage, then given the offset the store actually chose for the root. Everything is
// flushed, so the new file on disk is complete.
void FileImpl::createEmpty() {
    uint8_t h[2 * kPage];
    composeHeader(h, 2 * kPage, kDirKey, kOptDir | kOptCompound | kOptCompact, "", "", false);
    store_.allocateAtEnd(2);
    std::memcpy(store_.head(), h, kPage);
    store_.putRaw(kPage, h + kPage);
    Node* root = store_.fresh(kDirKey, ' ', true);
    root->root = true;
    dir_ = std::make_unique<Tree>(store_, kDirKey, ' ', root->offset);
    putLe32(store_.head(), root->offset);
    store_.flush();
}

// Checks the headers before trusting anything. Each page claimed by the file header, the free list
// or a tag header is recorded in owners. A page claimed twice or out of place is Error(Corrupt).
// Tree pages are checked only when first read.
void FileImpl::openExisting(const KeyKindOf& kindOf) {
    const uint32_t size = store_.fileSize();
    // A file needs its two header pages plus at least one page for the directory root, in whole
    // pages. The smallest accepted is 1536 bytes, three 512-byte pages.
    if (size < 3 * kPage || size % kPage) store_.corrupt("tamaño de fichero no válido");
    store_.loadHead();
    const uint8_t* h = store_.head();
    if (std::memcmp(h + kMarkOffset, kMark, sizeof kMark) == 0)
        store_.corrupt("no se terminó de escribir la última vez que se usó");
    // Written without a sync by a run that did not close it: synced (and the boot taken away) when
    // this run closes it.
    if (std::memcmp(h + kBootOffset, kBootMagic, sizeof kBootMagic) == 0) store_.setUnsynced();
    if (le16(h + 12) != kDirKey || !(h[14] & kOptCompact))
        store_.corrupt("cabecera que no es de un índice compuesto");

    // Pages whose use is known from the headers alone: the file header, free pages, tag headers.
    std::vector<uint8_t> owners(size / kPage, 0);
    // Pages 0 and 1 are the file header.
    owners[0] = owners[1] = 1;

    std::vector<uint32_t> freePages;
    // The free list ends at 0 or kNone. A link to a page already claimed, a cycle included, is
    // refused instead of looping.
    for (uint32_t p = le32(h + 4); p != 0 && p != kNone;) {
        if (p % kPage || p >= size || owners[p / kPage])
            store_.corrupt("lista de páginas libres rota (" + std::to_string(p) + ")");
        owners[p / kPage] = 1;
        freePages.push_back(p);
        uint8_t link[4];
        store_.read(p, link, 4);
        p = le32(link);
    }
    store_.setFreeList(std::move(freePages));

    const uint32_t dirRoot = le32(h);
    // The directory root must be a whole page after the header, inside the file and not on a free
    // page.
    if (dirRoot % kPage || dirRoot < 2 * kPage || dirRoot > size - kPage || owners[dirRoot / kPage])
        store_.corrupt("raíz del directorio de etiquetas fuera de lugar");
    dir_ = std::make_unique<Tree>(store_, kDirKey, ' ', dirRoot);

    Tree::Pos at;
    for (bool more = dir_->first(at); more; more = dir_->next(at)) {
        const EntryRef entry = dir_->entry(at);
        const std::string key(entry.key, kDirKey);
        const uint32_t hoff = entry.rec;
        TagSpec spec;
        // Names are the directory keys with trailing blanks cut: "PRICE" plus five blanks gives
        // "PRICE". An all-blank key gives an empty name.
        spec.name = key.substr(0, key.find_last_not_of(' ') + 1);
        const std::string what = "cabecera del índice " + spec.name;
        // A tag header takes two pages, so it must start at least two pages before the end.
        // Neither page may be claimed already or hold the directory's root.
        if (hoff % kPage || hoff < 2 * kPage || hoff > size - 2 * kPage || owners[hoff / kPage] ||
            owners[hoff / kPage + 1] || hoff == dirRoot || hoff + kPage == dirRoot)
            store_.corrupt(what + " fuera de lugar");
        owners[hoff / kPage] = owners[hoff / kPage + 1] = 1;
        uint8_t th[2 * kPage];
        store_.read(hoff, th, sizeof th);
        const uint32_t root = le32(th);
        const uint16_t K = le16(th + 12);
        const uint32_t forPos = le16(th + 504), forLen = le16(th + 506);
        const uint32_t keyPos = le16(th + 508), keyLen = le16(th + 510);
        if (K < 1 || K > kMaxKey) store_.corrupt(what + ": longitud de clave " + std::to_string(K));
        if (!(th[14] & kOptCompact)) store_.corrupt(what + ": no es de formato compacto");
        // Positions and lengths are relative to the expression page and must stay inside it.
        // strnlen below stops each text at its NUL or at the stated length, whichever comes first.
        if (keyLen < 1 || keyPos + keyLen > kPage || forPos + forLen > kPage)
            store_.corrupt(what + ": expresiones fuera de su espacio");
        // This root check sees only the header pages, the free pages and the tag headers claimed
        // so far; roots shared with each other are checked after the loop.
        if (root % kPage || root < 2 * kPage || root > size - kPage || owners[root / kPage])
            store_.corrupt(what + ": raíz fuera de lugar");
        const char* pool = reinterpret_cast<const char*>(th + kPage);
        spec.keyExpr.assign(pool + keyPos, strnlen(pool + keyPos, keyLen));
        spec.forExpr.assign(pool + forPos, strnlen(pool + forPos, forLen));
        if (spec.keyExpr.empty()) store_.corrupt(what + ": sin expresión de clave");
        spec.keyLength = K;
        spec.unique = th[14] & kOptUnique;
        spec.descending = le16(th + 502) != 0;
        spec.kind = kindOf ? kindOf(spec) : guessKind(spec);
        tags_.push_back(std::make_unique<TagImpl>(*this, std::move(spec), hoff, th, root));
    }
    // Directory order is alphabetical; sorting by header offset restores creation order, which
    // tag(index) exposes.
    std::sort(tags_.begin(), tags_.end(), [](auto& a, auto& b) { return a->header() < b->header(); });
    // A root belongs to one tree: two tags on one root would each change the other's entries.
    owners[dirRoot / kPage] = 1;
    // Now every header page is claimed. A root on a tag header, on the directory's root or on
    // another tag's root is refused.
    for (auto& t : tags_) {
        if (owners[t->tree().root() / kPage])
            store_.corrupt("raíz del índice " + t->spec().name + " fuera de lugar");
        owners[t->tree().root() / kPage] = 1;
    }
    store_.trim();
}

// Out of range is Error(Usage), and the message counts tags from 1.
CdxTag& FileImpl::tag(size_t index) {
    if (index >= tags_.size()) usage("No hay índice número " + std::to_string(index + 1) + ".");
    return *tags_[index];
}

// Linear search; names are compared ignoring ASCII case.
TagImpl* FileImpl::findImpl(std::string_view name) {
    for (auto& t : tags_)
        if (sameNameAscii(t->spec().name, name)) return t.get();
    return nullptr;
}

CdxTag* FileImpl::findTag(std::string_view name) {
    return findImpl(name);
}

namespace {

// Validates and normalises a spec before anything is written. The name is upper-cased and must be
// 1 to 10 of A-Z, 0-9 or underscore: "price_2" becomes "PRICE_2", "my-tag" is refused. The texts
// may hold no NUL, which ends them in the file, and with their two NULs they must fit the
// expression page.
TagSpec checkedSpec(const TagSpec& given) {
    TagSpec spec = given;
    spec.name = upperAscii(spec.name);
    const bool nameOk = !spec.name.empty() && spec.name.size() <= kDirKey &&
                        std::all_of(spec.name.begin(), spec.name.end(), [](char c) {
                            return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
                        });
    if (!nameOk) usage("Nombre de índice no válido: \"" + given.name + "\".");
    if (spec.keyLength < 1 || spec.keyLength > kMaxKey)
        usage("Longitud de clave no válida para el índice " + spec.name + ": " +
              std::to_string(spec.keyLength) + ".");
    if (spec.keyExpr.empty() || spec.keyExpr.find('\0') != std::string::npos ||
        spec.forExpr.find('\0') != std::string::npos || spec.keyExpr.size() + spec.forExpr.size() + 2 > kPage)
        usage("Expresiones no válidas para el índice " + spec.name + ".");
    return spec;
}

}  // namespace

// Validates every entry, sorts them through a KeySorter told the count, then writes the tag
// through addSortedTag.
CdxTag& FileImpl::addTag(const TagSpec& given, std::vector<KeyEntry> entries) {
    const TagSpec spec = checkedSpec(given);
    KeySorter sorted(spec.keyLength, keyFiller(spec.kind), 0, {}, entries.size());
    for (const KeyEntry& e : entries) {
        if (e.key.size() != spec.keyLength)
            usage("Clave de " + std::to_string(e.key.size()) + " bytes para el índice " + spec.name +
                  " (son " + std::to_string(spec.keyLength) + ").");
        if (e.recno == 0) usage("Número de registro 0 en el índice " + spec.name + ".");
        sorted.add(e.key.data(), e.recno);
    }
    // Swapping with an empty vector frees its storage, not just its elements, so the entries are
    // not held twice through the sort and the write.
    std::vector<KeyEntry>().swap(entries);
    sorted.finish();
    return addSortedTag(spec, sorted);
}

// All in one change. An old tag of the same name goes first: directory entry, tree pages and both
// header pages. The new tree is then written page by page from the source, and only then its
// header, which needs the root. A failure leaves the file broken (changing).
CdxTag& FileImpl::addSortedTag(const TagSpec& given, EntrySource& source) {
    const TagSpec spec = checkedSpec(given);
    const uint16_t K = spec.keyLength;
    changing([&] {
        if (TagImpl* old = findImpl(spec.name)) {
            dir_->erase(dirKey(old->spec().name).data(), old->header());
            old->tree().releaseAll();
            store_.release(old->header());
            store_.release(old->header() + kPage);
            tags_.erase(std::find_if(tags_.begin(), tags_.end(), [old](auto& t) { return t.get() == old; }));
        }
        // The new header goes at the end of the file, so header offsets keep creation order; a
        // replaced tag thus moves to the end of tags_.
        const uint32_t hoff = store_.allocateAtEnd(2);
        TreeWriter writer(store_, K, keyFiller(spec.kind));
        std::string prev;
        uint32_t prevRec = 0;
        const char* key = nullptr;
        uint32_t rec = 0;
        while (source.next(key, rec)) {
            if (rec == 0) usage("Número de registro 0 en el índice " + spec.name + ".");
            // Input must be ascending by key, then record: ("AB",5) after ("AB",7) is
            // Error(Usage). Of equal keys a unique tag keeps the first, which is the lowest
            // record; other tags skip only exact repeats.
            if (!prev.empty()) {
                const int c = std::memcmp(key, prev.data(), K);
                if (c < 0 || (c == 0 && rec < prevRec))
                    usage("Claves desordenadas para el índice " + spec.name + ".");
                if (c == 0 && (spec.unique || rec == prevRec)) continue;
            }
            writer.add(key, rec);
            prev.assign(key, K);
            prevRec = rec;
        }
        const uint32_t root = writer.finish();
        uint8_t h[2 * kPage];
        const uint8_t options = kOptCompound | kOptCompact | (spec.unique ? kOptUnique : 0) |
                                (spec.forExpr.empty() ? 0 : kOptFor);
        composeHeader(h, root, K, options, spec.keyExpr, spec.forExpr, spec.descending);
        store_.putRaw(hoff, h);
        store_.putRaw(hoff + kPage, h + kPage);
        dir_->insert(dirKey(spec.name).data(), hoff);
        tags_.push_back(std::make_unique<TagImpl>(*this, spec, hoff, h, root));
        // The writer's count is exact and nothing is pending yet, so size() needs no counting.
        tags_.back()->knowSize(static_cast<uint32_t>(writer.count()));
    });
    return *tags_.back();
}

// Pending entries must be in the trees before the store writes its pages, or they would stay only
// in memory.
void FileImpl::flush() {
    usable();
    settleAll();
    store_.flush();
}

// The same, except that the store is told that the table's mark covers the change (flush(true)).
void FileImpl::flushUnderTableMark() {
    usable();
    settleAll();
    store_.flush(true);
}

// Where the table stamp sits in the file header: reserved bytes, just before the in-progress mark. The
// inode change time and the content sum came later, in the bytes before it (a stamp without them reads as
// one of an earlier make); both parts are written in one write.
constexpr uint32_t kExtraOffset = 408;
constexpr uint32_t kStampOffset = 448;
constexpr char kExtraMagic[8] = {'D', 'B', 'F', 'T', 'R', 'U', 'S', 'T'};
constexpr char kStampMagic[8] = {'D', 'B', 'F', 'S', 'T', 'A', 'M', 'P'};
// Flag bits in the extra part saying which optional fields were stored, so that a stored 0 can be
// told from an absent value.
constexpr uint32_t kHasChangeTime = 0x01, kHasContents = 0x02;
// Each part is 32 bytes; boot, extra, stamp and the in-progress mark must come in that order
// without overlapping.
static_assert(kBootOffset + 32 <= kExtraOffset && kExtraOffset + 32 <= kStampOffset &&
              kStampOffset + 32 <= kMarkOffset);

// Little-endian 64-bit values as two 32-bit halves, low half first.
uint64_t le64(const uint8_t* p) {
    return static_cast<uint64_t>(le32(p)) | static_cast<uint64_t>(le32(p + 4)) << 32;
}
void putLe64(uint8_t* p, uint64_t v) {
    putLe32(p, static_cast<uint32_t>(v));
    putLe32(p + 4, static_cast<uint32_t>(v >> 32));
}

// Without the stamp magic there is no stamp. The extra part is read only when its own magic is
// there, so a stamp without it has neither changedNs nor contents. The const_cast is for the
// store's non-const head(); nothing is written.
std::optional<TableStamp> FileImpl::tableStamp() const {
    const uint8_t* head = const_cast<Store&>(store_).head();
    const uint8_t* p = head + kStampOffset;
    if (std::memcmp(p, kStampMagic, sizeof kStampMagic) != 0) return std::nullopt;
    TableStamp st;
    st.size = le64(p + 8);
    st.modifiedNs = static_cast<int64_t>(le64(p + 16));
    st.records = le32(p + 24);
    st.deleted = le32(p + 28);
    const uint8_t* x = head + kExtraOffset;
    if (std::memcmp(x, kExtraMagic, sizeof kExtraMagic) == 0) {
        const uint32_t has = le32(x + 24);
        if (has & kHasChangeTime) st.changedNs = static_cast<int64_t>(le64(x + 8));
        if (has & kHasContents) st.contents = le64(x + 16);
    }
    return st;
}

// Refuses a broken file, then tells the store that the change now under way is deferred
// (markUnsynced).
void FileImpl::beginDeferredChange() {
    usable();
    store_.markUnsynced();
}

// Waiting entries go in first. The boot area then gets the boot magic and the 16 boot bytes, the
// rest zeroed, and the store writes without syncing.
void FileImpl::flushDeferred(const std::array<uint8_t, 16>& boot) {
    usable();
    settleAll();
    uint8_t* b = store_.head() + kBootOffset;
    std::memset(b, 0, 32);
    std::memcpy(b, kBootMagic, sizeof kBootMagic);
    std::memcpy(b + 8, boot.data(), boot.size());
    store_.flushUnsynced();
}

// Returns false, doing nothing, when nothing was left unsynced or the file is broken. The boot
// area is cleared on disk only if it names a boot; then the store syncs, so the header no longer
// ties the index to one boot.
bool FileImpl::syncDeferred() {
    if (!store_.unsynced() || broken_) return false;
    uint8_t* b = store_.head() + kBootOffset;
    if (std::memcmp(b, kBootMagic, sizeof kBootMagic) == 0) {
        std::memset(b, 0, 32);
        store_.writeHead(kBootOffset, 32);
    }
    store_.syncPending();
    return true;
}

// Reads the 16 bytes after the boot magic; without the magic there is no boot.
std::optional<std::array<uint8_t, 16>> FileImpl::deferredBoot() const {
    const uint8_t* b = const_cast<Store&>(store_).head() + kBootOffset;
    if (std::memcmp(b, kBootMagic, sizeof kBootMagic) != 0) return std::nullopt;
    std::array<uint8_t, 16> boot{};
    std::memcpy(boot.data(), b + 8, boot.size());
    return boot;
}

// A broken file keeps its stamp as it was. The 40 bytes from kExtraOffset up to the stamp are
// zeroed and refilled. One header write then covers kExtraOffset through the stamp's 32 bytes, 72
// bytes in all. Absent optional parts are stored as 0 with their flag clear.
void FileImpl::setTableStamp(const TableStamp& st) {
    if (broken_) return;
    uint8_t* x = store_.head() + kExtraOffset;
    std::memset(x, 0, kStampOffset - kExtraOffset);
    std::memcpy(x, kExtraMagic, sizeof kExtraMagic);
    putLe64(x + 8, static_cast<uint64_t>(st.changedNs.value_or(0)));
    putLe64(x + 16, st.contents.value_or(0));
    putLe32(x + 24, (st.changedNs ? kHasChangeTime : 0) | (st.contents ? kHasContents : 0));
    uint8_t* p = store_.head() + kStampOffset;
    std::memcpy(p, kStampMagic, sizeof kStampMagic);
    putLe64(p + 8, st.size);
    putLe64(p + 16, static_cast<uint64_t>(st.modifiedNs));
    putLe32(p + 24, st.records);
    putLe32(p + 28, st.deleted);
    store_.writeHead(kExtraOffset, kStampOffset + 32 - kExtraOffset);
}

}  // namespace

// Default for other implementations: collects every entry in memory and goes through addTag, which
// sorts them again.
CdxTag& CdxFile::addSortedTag(const TagSpec& spec, EntrySource& sorted) {
    std::vector<KeyEntry> entries;
    const char* key = nullptr;
    uint32_t rec = 0;
    while (sorted.next(key, rec)) entries.push_back({std::string(key, spec.keyLength), rec});
    return addTag(spec, std::move(entries));
}

// Defaults built on the ordinal calls; each asks size(), which may count the tag.
bool CdxTag::first(KeyEntry& out) {
    if (size() == 0) return false;
    out = at(0);
    return true;
}

bool CdxTag::last(KeyEntry& out) {
    const uint32_t n = size();
    if (n == 0) return false;
    out = at(n - 1);
    return true;
}

bool CdxTag::lowerEntry(std::string_view key, uint32_t recno, KeyEntry& out) {
    const uint32_t i = lowerBound(key, recno);
    if (i >= size()) return false;
    out = at(i);
    return true;
}

// Skips the entry at the bound only when it is exactly (key, recno). With entries A1 and A3, next
// of (A, 2) gives A3, and next of (A, 3) gives the entry after A3.
bool CdxTag::next(std::string_view key, uint32_t recno, KeyEntry& out) {
    uint32_t i = lowerBound(key, recno);
    if (i < size() && find(key, recno) == i) ++i;
    if (i >= size()) return false;
    out = at(i);
    return true;
}

// The entry just before the first one at or after the pair, whether or not the pair is present.
bool CdxTag::prev(std::string_view key, uint32_t recno, KeyEntry& out) {
    const uint32_t i = lowerBound(key, recno);
    if (i == 0) return false;
    out = at(i - 1);
    return true;
}

// Without kindOf each tag's kind comes from guessKind.
std::unique_ptr<CdxFile> CdxFile::open(const std::filesystem::path& path) {
    return open(path, nullptr);
}

std::unique_ptr<CdxFile> CdxFile::open(const std::filesystem::path& path, const KeyKindOf& kindOf) {
    auto file = std::make_unique<FileImpl>(path, false);
    file->openExisting(kindOf);
    return file;
}

// The store is opened in create mode, replacing any file of that name. createEmpty then writes and
// flushes a complete empty file.
std::unique_ptr<CdxFile> CdxFile::create(const std::filesystem::path& path) {
    auto file = std::make_unique<FileImpl>(path, true);
    file->createEmpty();
    return file;
}

}  // namespace dbf
