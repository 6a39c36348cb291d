#include "dbf/workarea.h"

#include <algorithm>

#include "dbf/charset.h"
#include "dbf/error.h"
#include "dbf/files.h"
#include "dbf/keysort.h"

namespace fs = std::filesystem;

namespace dbf {

namespace {

std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

constexpr size_t kChunkBytes = 1u << 20;

// Calls fn(recno, record) for every stored record, deleted ones included, reading in large chunks.
template <typename Fn>
void scanRecords(const DbfFile& table, Fn&& fn) {
    const uint32_t count = table.count();
    const uint32_t len = table.recordLength();
    const uint32_t perChunk = std::max<uint32_t>(1, static_cast<uint32_t>(kChunkBytes / len));
    std::string chunk;
    for (uint32_t first = 1; first <= count; first += perChunk) {
        const uint32_t n = std::min(perChunk, count - first + 1);
        table.readRange(first, n, chunk);
        for (uint32_t i = 0; i < n; ++i)
            fn(first + i, std::string_view(chunk).substr(static_cast<size_t>(i) * len, len));
        if (count - first + 1 <= perChunk) break;
    }
}

// A tag definition ready to compute keys, and its entries being sorted.
struct TagBuild {
    TagSpec spec;
    Expression key;
    std::optional<Expression> cond;
    KeyFormat format;
    std::unique_ptr<KeySorter> entries;
};

TagBuild prepareTag(const TagDef& def, const DbfFile& table) {
    if (def.name.empty() || def.name.size() > 10)
        throw Error(ErrorCode::Usage,
                    "El nombre de etiqueta \"" + def.name + "\" debe tener de 1 a 10 caracteres.");
    Expression key(def.keyExpr, table);
    std::optional<Expression> cond;
    if (!def.forExpr.empty()) {
        cond.emplace(def.forExpr, table);
        if (cond->type() != ValueType::Logical)
            throw Error(ErrorCode::Expression,
                        "Expresión \"" + def.forExpr + "\": la condición debe ser lógica.");
    }
    const KeyFormat format = KeyFormat::of(key, table);
    TagSpec spec;
    spec.name = upperAscii(def.name);
    spec.keyExpr = def.keyExpr;
    spec.forExpr = def.forExpr;
    spec.keyLength = format.length;
    spec.kind = format.kind;
    return TagBuild{std::move(spec), std::move(key), std::move(cond), format, nullptr};
}

// Every record's keys into the tags' sorters, in one pass over the table. The tags share the sort
// memory in proportion to their key lengths; what does not fit goes to sorted runs beside the table.
// Returns the deleted records met on the way: the build reads every record anyway, and with them the
// index's stamp can carry their count, so that no later opening reads the whole table to count them.
std::vector<uint32_t> computeEntries(const DbfFile& table, std::vector<TagBuild>& tags,
                                     const Progress& progress, uint32_t every) {
    if (every == 0) every = 1;
    size_t perRecord = 0;
    for (const auto& t : tags) perRecord += t.spec.keyLength + 16;
    fs::path folder = table.path().parent_path();
    if (folder.empty()) folder = ".";
    for (auto& t : tags) {
        const size_t share = perRecord ? sortMemory() / perRecord * (t.spec.keyLength + 16) : 0;
        t.entries = std::make_unique<KeySorter>(t.spec.keyLength, keyFiller(t.spec.kind), share, folder,
                                                table.count());
    }
    uint32_t done = 0;
    std::string text, key;
    std::vector<uint32_t> deleted;
    scanRecords(table, [&](uint32_t recno, std::string_view rec) {
        if (rec[0] == DbfFile::kDeleted) deleted.push_back(recno);
        if (table.codePage() != CodePage::Ansi1252) {
            text.assign(rec);
            table.textToAnsi(text);
            rec = text;
        }
        for (auto& t : tags)
            if (!t.cond || t.cond->isTrue(rec)) {
                t.format.keyInto(t.key, rec, key);
                t.entries->add(key.data(), recno);
            }
        ++done;
        if (progress && done % every == 0) progress(done);
    });
    if (progress && (done == 0 || done % every != 0)) progress(done);  // the last count, unless just given
    return deleted;
}

std::vector<TagDef> currentDefs(const std::vector<TagSpec>& specs) {
    std::vector<TagDef> defs;
    for (const auto& s : specs) defs.push_back({s.name, s.keyExpr, s.forExpr});
    return defs;
}

}  // namespace

// ============================================================================================ WorkArea

WorkArea::WorkArea(std::string alias, DbfFile table, std::unique_ptr<CdxFile> cdx,
                   const IndexFactory& factory, std::optional<uint32_t> deleted)
    : alias_(std::move(alias)),
      table_(std::move(table)),
      cdx_(std::move(cdx)),
      factory_(factory),
      deletedCount_(deleted) {
    record_ = table_.blankRecord();
    bindOrders();
    order_ = orders_.empty() ? 0 : 1;
    goTop();
}

WorkArea::~WorkArea() {
    try {
        closeFiles();
    } catch (...) {
        // The destructor cannot report; Workspace::close/closeAll call closeFiles() first and throw.
    }
}

int WorkArea::pos(std::string_view field) const {
    const int p = table_.fieldIndex(field);
    if (p < 0)
        throw Error(ErrorCode::Usage, "No existe el campo " + std::string(field) + " en " + alias_ + ".");
    return p;
}

WorkArea::Order WorkArea::makeOrder(CdxTag& tag) const {
    const TagSpec& spec = tag.spec();
    try {
        Expression key(spec.keyExpr, table_);
        std::optional<Expression> cond;
        if (!spec.forExpr.empty()) {
            cond.emplace(spec.forExpr, table_);
            if (cond->type() != ValueType::Logical)
                throw Error(ErrorCode::Expression, "la condición de " + spec.name + " no es lógica");
        }
        const KeyFormat format = KeyFormat::of(key, table_);
        if (format.length != spec.keyLength)
            throw Error(ErrorCode::Expression,
                        "la clave de " + spec.name + " no tiene la longitud de la tabla");
        return Order{&tag, std::move(key), std::move(cond), format};
    } catch (const Error& e) {
        if (e.code() != ErrorCode::Expression) throw;
        throw Error(ErrorCode::Corrupt, "El índice de " + path().filename().string() +
                                            " no corresponde a la tabla (" + e.what() + ").");
    }
}

void WorkArea::bindOrders() {
    orders_.clear();
    if (cdx_)
        for (size_t i = 0; i < cdx_->tagCount(); ++i) orders_.push_back(makeOrder(cdx_->tag(i)));
    orderCache_.assign(orders_.size(), OrderCache{});
}

void WorkArea::setOrder(unsigned n) {
    if (n > orders_.size())
        throw Error(ErrorCode::Usage, "La tabla " + alias_ + " no tiene el orden " + std::to_string(n) + ".");
    goCold();
    order_ = n;
    place_.reset();
}

void WorkArea::setOrder(std::string_view tag) {
    const std::string name = upperAscii(tag);
    for (size_t i = 0; i < orders_.size(); ++i)
        if (upperAscii(orders_[i].tag->spec().name) == name) return setOrder(static_cast<unsigned>(i + 1));
    throw Error(ErrorCode::Usage, "La tabla " + alias_ + " no tiene la etiqueta " + std::string(tag) + ".");
}

const TagSpec& WorkArea::orderSpec(unsigned n) const {
    if (n < 1 || n > orders_.size())
        throw Error(ErrorCode::Usage, "La tabla " + alias_ + " no tiene el orden " + std::to_string(n) + ".");
    return orders_[n - 1].tag->spec();
}

// ---------------------------------------------------------------------------------------- positioning

void WorkArea::load(uint32_t recno) {
    table_.read(recno, record_);
    recno_ = recno;
    eof_ = false;
    place_.reset();
}

bool WorkArea::visit(const KeyEntry& e) {
    if (!loadIfVisible(e.recno)) return false;
    if (!place_) place_.emplace();
    place_->order = order_;
    place_->recno = e.recno;
    place_->key.assign(e.key);
    return true;
}

void WorkArea::indexOutOfStep(const std::string& why) {
    // Say so in the table too, so that the next opening asks for the rebuild whatever happens now.
    keepStaleMark_ = true;
    table_.setUpdating(true);
    throw Error(ErrorCode::StaleIndex, "El índice de " + path().filename().string() +
                                           " no corresponde a la tabla (" + why + "): hay que regenerarlo.");
}

bool WorkArea::loadIfVisible(uint32_t recno) {
    if (recno < 1 || recno > table_.count())
        throw Error(ErrorCode::Corrupt, "El índice de " + path().filename().string() +
                                            " apunta a un registro que no existe: hay que regenerarlo.");
    if (deleted_ && std::binary_search(deleted_->begin(), deleted_->end(), recno)) return false;
    table_.read(recno, scratch_);
    if (scratch_[0] == DbfFile::kDeleted) return false;
    record_.swap(scratch_);
    recno_ = recno;
    eof_ = false;
    return true;
}

void WorkArea::setEof() {
    recno_ = table_.count() + 1;
    record_ = table_.blankRecord();
    eof_ = true;
    place_.reset();
}

bool WorkArea::isDeleted(uint32_t recno) {
    return std::binary_search(deletedSet().begin(), deletedSet().end(), recno);
}

const std::vector<uint32_t>& WorkArea::deletedSet() {
    // Known to be none (the index's stamp said so, or a pack since): no need to read the flags.
    if (!deleted_) deleted_ = deletedCount_ == 0 ? std::vector<uint32_t>() : table_.deletedRecords();
    deletedCount_ = static_cast<uint32_t>(deleted_->size());
    return *deleted_;
}

uint32_t WorkArea::currentOrdinal(const Order& o, bool& member) {
    if (place_ && place_->order == order_ && place_->recno == recno_ && &o == &orders_[order_ - 1]) {
        // Where the index holds this record, even when its key has moved since the index was written.
        if (auto f = o.tag->find(place_->key, recno_)) {
            member = true;
            return *f;
        }
    }
    const std::string key = keyOf(o, record_);
    if (inOrder(o, record_)) {
        if (auto f = o.tag->find(key, recno_)) {
            member = true;
            return *f;
        }
    }
    member = false;
    return o.tag->lowerBound(key, recno_);
}

void WorkArea::goTop() {
    goCold();
    bof_ = found_ = false;
    if (order_ == 0) {
        for (uint32_t r = 1; r <= table_.count(); ++r)
            if (loadIfVisible(r)) return;
    } else {
        CdxTag& tag = *orders_[order_ - 1].tag;
        KeyEntry e, f;
        for (bool more = tag.first(e); more; more = tag.next(e.key, e.recno, f), e.swap(f))
            if (visit(e)) return;
    }
    setEof();
    bof_ = true;
}

void WorkArea::goBottom() {
    goCold();
    bof_ = found_ = false;
    if (order_ == 0) {
        for (uint32_t r = table_.count(); r >= 1; --r)
            if (loadIfVisible(r)) return;
    } else {
        CdxTag& tag = *orders_[order_ - 1].tag;
        KeyEntry e, f;
        for (bool more = tag.last(e); more; more = tag.prev(e.key, e.recno, f), e.swap(f))
            if (visit(e)) return;
    }
    setEof();
    bof_ = true;
}

void WorkArea::skip(int64_t n) {
    goCold();
    found_ = false;
    if (n == 0) {
        if (!eof_) load(recno_);
        return;
    }
    bof_ = false;
    if (n < 0 && eof_) {  // from the end, the first step back lands on the last record
        goBottom();
        if (eof_ || ++n == 0) return;
    }
    if (eof_) return;
    const uint32_t count = table_.count();
    if (order_ == 0) {
        int64_t r = recno_;
        while (n != 0) {
            r += n > 0 ? 1 : -1;
            if (r > count) return setEof();
            if (r < 1) {
                goTop();
                bof_ = true;
                return;
            }
            if (loadIfVisible(static_cast<uint32_t>(r))) n += n > 0 ? -1 : 1;
        }
        return;
    }
    const Order& o = orders_[order_ - 1];
    // From where the index holds the current record (its key may have moved since), else from where its
    // key puts it; either way the walk goes on from the record's neighbours, never off to the end.
    const bool forward = n > 0;
    KeyEntry e, f;
    if (place_ && place_->order == order_ && place_->recno == recno_) {
        e.key = place_->key;
    } else {
        e.key = keyOf(o, record_);
    }
    e.recno = recno_;
    while (true) {
        const bool more = forward ? o.tag->next(e.key, e.recno, f) : o.tag->prev(e.key, e.recno, f);
        if (!more) {
            if (forward) return setEof();
            goTop();
            bof_ = true;
            return;
        }
        e.swap(f);
        if (visit(e)) {
            n += forward ? -1 : 1;
            if (n == 0) return;
        }
    }
}

void WorkArea::goTo(uint32_t recno) {
    goCold();
    place_.reset();
    bof_ = found_ = false;
    if (recno >= 1 && recno <= table_.count())
        load(recno);
    else
        setEof();
}

bool WorkArea::seek(const Value& value, bool soft) {
    goCold();
    bof_ = found_ = false;
    if (order_ == 0) throw Error(ErrorCode::Usage, "La tabla " + alias_ + " no tiene un orden para buscar.");
    const Order& o = orders_[order_ - 1];
    std::string prefix;
    const bool typeOk = typeOf(value) == o.format.type;
    if (!typeOk)
        throw Error(ErrorCode::Usage, "El valor buscado no es del tipo de la clave de " + alias_ + ".");
    if (o.format.type == ValueType::Character) {
        prefix = std::get<std::string>(value).substr(0, o.format.length);
    } else {
        prefix = o.format.key(value);
    }
    // Every key starting with the prefix sorts at or after the prefix padded with the lowest bytes.
    std::string start = prefix;
    start.resize(o.format.length, '\0');
    KeyEntry e, f;
    for (bool more = o.tag->lowerEntry(start, 0, e); more; more = o.tag->next(e.key, e.recno, f), e.swap(f)) {
        if (!visit(e)) continue;
        found_ = e.key.compare(0, prefix.size(), prefix) == 0;
        if (!found_ && !soft) setEof();
        return found_;
    }
    setEof();
    return false;
}

// ------------------------------------------------------------------------------------ key positions

const std::vector<uint32_t>& WorkArea::deletedOrdinals(unsigned order) {
    OrderCache& c = orderCache_[order - 1];
    if (c.generation == generation_) return c.deletedOrdinals;
    const Order& o = orders_[order - 1];
    c.deletedOrdinals.clear();
    std::string rec;
    for (uint32_t r : deletedSet()) {
        table_.read(r, rec);
        if (!inOrder(o, rec)) continue;
        if (auto f = o.tag->find(keyOf(o, rec), r)) c.deletedOrdinals.push_back(*f);
    }
    std::sort(c.deletedOrdinals.begin(), c.deletedOrdinals.end());
    c.generation = generation_;
    return c.deletedOrdinals;
}

uint32_t WorkArea::keyNo() {
    goCold();
    if (eof_ || deleted()) return 0;
    if (order_ == 0) {
        const auto& d = deletedSet();
        return recno_ - static_cast<uint32_t>(std::lower_bound(d.begin(), d.end(), recno_) - d.begin());
    }
    bool member = false;
    const uint32_t ord = currentOrdinal(orders_[order_ - 1], member);
    if (!member) return 0;
    const auto& d = deletedOrdinals(order_);
    return ord + 1 - static_cast<uint32_t>(std::lower_bound(d.begin(), d.end(), ord) - d.begin());
}

uint32_t WorkArea::keyCount() {
    goCold();
    if (order_ == 0) return table_.count() - static_cast<uint32_t>(deletedSet().size());
    const Order& o = orders_[order_ - 1];
    const uint32_t size = o.tag->size();
    if (!o.cond && !o.tag->spec().unique && size != table_.count())
        indexOutOfStep(o.tag->spec().name + " tiene " + std::to_string(size) + " claves para " +
                       std::to_string(table_.count()) + " registros");
    return size - static_cast<uint32_t>(deletedOrdinals(order_).size());
}

namespace {

// The smallest position p (1-based) with p - |{d in skipped : d <= p}| == n and p not in `skipped`.
uint32_t nthNotIn(const std::vector<uint32_t>& skipped, uint32_t n) {
    uint64_t p = n;
    for (;;) {
        const uint64_t d =
            static_cast<uint64_t>(std::upper_bound(skipped.begin(), skipped.end(), p) - skipped.begin());
        if (p - d == n && !std::binary_search(skipped.begin(), skipped.end(), p))
            return static_cast<uint32_t>(p);
        p = n + d;
        if (p > 0xFFFFFFFFull) return 0;
    }
}

}  // namespace

void WorkArea::goToKey(uint32_t n) {
    goCold();
    bof_ = found_ = false;
    if (n < 1 || n > keyCount()) return setEof();
    if (order_ == 0) return load(nthNotIn(deletedSet(), n));
    // Ordinals are 0-based; shift them so the same rule applies.
    std::vector<uint32_t> skipped = deletedOrdinals(order_);
    for (auto& o : skipped) ++o;
    const uint32_t ordinal = nthNotIn(skipped, n) - 1;
    if (!visit(orders_[order_ - 1].tag->at(ordinal))) setEof();
}

// ------------------------------------------------------------------------------------------- fields

Value WorkArea::get(int p) const {
    if (p < 0 || p >= static_cast<int>(table_.fields().size()))
        throw Error(ErrorCode::Usage, "Campo inexistente en " + alias_ + ".");
    if (table_.fields()[p].type == FieldType::Memo) {
        if (eof_) return std::string();
        if (auto it = pendingMemo_.find(p); it != pendingMemo_.end()) return it->second;
        return table_.readMemo(table_.memoBlock(p, record_));
    }
    return table_.decode(p, record_);
}

std::string WorkArea::getString(std::string_view field) const {
    Value v = get(field);
    if (!std::holds_alternative<std::string>(v))
        throw Error(ErrorCode::Usage, "El campo " + std::string(field) + " no es de texto.");
    return std::get<std::string>(std::move(v));
}

double WorkArea::getNumber(std::string_view field) const {
    const Value v = get(field);
    if (!std::holds_alternative<double>(v))
        throw Error(ErrorCode::Usage, "El campo " + std::string(field) + " no es numérico.");
    return std::get<double>(v);
}

Date WorkArea::getDate(std::string_view field) const {
    const Value v = get(field);
    if (!std::holds_alternative<Date>(v))
        throw Error(ErrorCode::Usage, "El campo " + std::string(field) + " no es una fecha.");
    return std::get<Date>(v);
}

bool WorkArea::getLogical(std::string_view field) const {
    const Value v = get(field);
    if (!std::holds_alternative<bool>(v))
        throw Error(ErrorCode::Usage, "El campo " + std::string(field) + " no es lógico.");
    return std::get<bool>(v);
}

void WorkArea::put(int p, const Value& v) {
    if (p < 0 || p >= static_cast<int>(table_.fields().size()))
        throw Error(ErrorCode::Usage, "Campo inexistente en " + alias_ + ".");
    if (eof_) return;  // at the end of the table assignments change nothing
    const FieldDef& f = table_.fields()[p];
    if (f.type == FieldType::Memo && !std::holds_alternative<std::string>(v))
        throw Error(ErrorCode::Usage, "Tipo de dato erróneo para el campo " + f.name + ".");
    std::string updated = record_;
    if (f.type != FieldType::Memo) table_.encode(p, v, updated);  // throws on a type mismatch
    if (!hot_) {
        original_ = record_;
        hot_ = true;
    }
    record_.swap(updated);
    if (f.type == FieldType::Memo) pendingMemo_[p] = std::get<std::string>(v);
}

// ------------------------------------------------------------------------------------------ writing

void WorkArea::markIndexChanging() {
    if (cdx_) {
        if (!indexChanging_) table_.setUpdating(true);
        indexChanging_ = true;
    } else if (siblingIndexExists_) {
        // Written without its index: the index on disk no longer matches; keep saying so until rebuilt.
        keepStaleMark_ = true;
        table_.setUpdating(true);
    }
}

void WorkArea::goCold() {
    if (!hot_) return;
    for (auto& [p, text] : pendingMemo_) table_.setMemoBlock(p, table_.writeMemo(text), record_);
    pendingMemo_.clear();

    struct Change {
        CdxTag* tag;
        std::optional<std::string> erase, insert;
    };
    std::vector<Change> changes;
    for (const Order& o : orders_) {
        const bool newIn = inOrder(o, record_);
        std::optional<std::string> newKey;
        if (newIn) newKey = keyOf(o, record_);
        std::optional<std::string> oldKey;
        if (!pendingAppend_ && inOrder(o, original_)) oldKey = keyOf(o, original_);
        if (oldKey != newKey) changes.push_back({o.tag, std::move(oldKey), std::move(newKey)});
    }
    if (!changes.empty() || !cdx_) markIndexChanging();
    if (!changes.empty()) place_.reset();
    table_.write(recno_, record_);
    hot_ = pendingAppend_ = false;
    original_.clear();
    ++generation_;
    dirty_ = true;
    try {
        for (const Change& c : changes) {
            if (c.erase) c.tag->erase(*c.erase, recno_);
            if (c.insert) c.tag->insert(*c.insert, recno_);
        }
    } catch (...) {
        keepStaleMark_ = true;  // half-applied: the index must be rebuilt
        throw;
    }
}

void WorkArea::finishChange() {
    if (cdx_) cdx_->flush();
    table_.writeHeader(keepStaleMark_);
    table_.sync();
    if (cdx_ && !keepStaleMark_) {
        // The index now matches the table as it is on disk: say so in the index (see TableStamp).
        TableStamp st = table_.stamp();
        st.deleted = deleted_ ? static_cast<uint32_t>(deleted_->size()) : deletedCount_.value_or(0xFFFFFFFF);
        cdx_->setTableStamp(st);
    }
    dirty_ = indexChanging_ = false;
}

void WorkArea::commit() {
    goCold();
    if (dirty_ || indexChanging_) finishChange();
}

void WorkArea::revert() {
    if (!hot_) return;
    pendingMemo_.clear();
    const bool appended = pendingAppend_;
    hot_ = pendingAppend_ = false;
    if (appended) {
        original_.clear();
        setEof();
        return;
    }
    record_.swap(original_);
    original_.clear();
}

void WorkArea::appendBlank() {
    goCold();
    record_ = table_.blankRecord();
    original_ = record_;
    recno_ = table_.count() + 1;
    eof_ = bof_ = found_ = false;
    hot_ = pendingAppend_ = true;
}

void WorkArea::deleteRecord() {
    if (eof_) return;
    goCold();
    if (deleted()) return;
    record_[0] = DbfFile::kDeleted;
    table_.write(recno_, record_);
    if (deleted_) deleted_->insert(std::lower_bound(deleted_->begin(), deleted_->end(), recno_), recno_);
    if (deletedCount_) ++*deletedCount_;
    ++generation_;
    dirty_ = true;
}

void WorkArea::rebuildIndex(std::vector<TagDef> defs, const Progress& progress, uint32_t every) {
    std::vector<TagBuild> builds;
    for (const TagDef& d : defs) builds.push_back(prepareTag(d, table_));
    deleted_ = computeEntries(table_, builds, progress, every);
    deletedCount_ = static_cast<uint32_t>(deleted_->size());
    const fs::path cdxPath = siblingFile(path(), ".cdx");
    // Until the new file is complete the table says its index must be rebuilt, whatever fails below.
    siblingIndexExists_ = true;
    keepStaleMark_ = true;
    table_.setUpdating(true);
    orders_.clear();
    place_.reset();
    cdx_.reset();
    cdx_ = factory_.create(cdxPath);
    for (TagBuild& b : builds) {
        cdx_->addSortedTag(b.spec, *b.entries);
        b.entries.reset();  // each tag's keys go once it is built
    }
    cdx_->flush();
    bindOrders();
    if (order_ > orders_.size()) order_ = orders_.empty() ? 0 : 1;
    table_.setIndexFlag(true);
    keepStaleMark_ = false;
    indexChanging_ = true;  // finishChange() clears the mark once everything is written
    ++generation_;
    dirty_ = true;
}

namespace {
void packed(const char* step) {
    if (detail::packStep) detail::packStep(step);
}
}  // namespace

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
        const uint64_t live = table_.count() - deletedSet().size();
        out.reserve(header.size() + live * table_.recordLength() + 1);
        std::string buffer;
        out.writeAt(0, header);
        packed("copia empezada");
        uint64_t at = header.size();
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
        unsigned char countBytes[4] = {
            static_cast<unsigned char>(kept), static_cast<unsigned char>(kept >> 8),
            static_cast<unsigned char>(kept >> 16), static_cast<unsigned char>(kept >> 24)};
        out.writeAt(4, countBytes, 4);
        out.sync();
        packed("copia entera");
        out.renameTo(target);
        packed("copia en su sitio");
    } catch (...) {
        out.close();
        std::error_code ec;
        fs::remove(temp, ec);
        throw;
    }
    table_.adoptFile(std::move(out), kept);
    deleted_ = std::vector<uint32_t>();
    deletedCount_ = 0;
    place_.reset();
    ++generation_;
    dirty_ = true;
    if (cdx_) {
        std::vector<TagSpec> specs;
        for (const Order& o : orders_) specs.push_back(o.tag->spec());
        rebuildIndex(currentDefs(specs), {}, 1);
        packed("indice");
    } else if (siblingIndexExists_) {
        keepStaleMark_ = true;
    }
    finishChange();
    goTop();
}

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
        std::vector<TagSpec> specs;
        for (const Order& o : orders_) specs.push_back(o.tag->spec());
        rebuildIndex(currentDefs(specs), {}, 1);
    }
    finishChange();
    goTop();
}

void WorkArea::forEach(const std::function<void(WorkArea&)>& action,
                       const std::function<bool(WorkArea&)>& cond) {
    goCold();
    std::vector<uint32_t> list;
    const auto& del = deletedSet();
    if (order_ == 0) {
        list.reserve(table_.count() - del.size());
        for (uint32_t r = 1; r <= table_.count(); ++r)
            if (!std::binary_search(del.begin(), del.end(), r)) list.push_back(r);
    } else {
        CdxTag& tag = *orders_[order_ - 1].tag;
        list.reserve(tag.size());  // exactly: a list grown by doubling would hold up to three times as much
        KeyEntry e, f;
        for (bool more = tag.first(e); more; more = tag.next(e.key, e.recno, f), e.swap(f))
            if (!std::binary_search(del.begin(), del.end(), e.recno)) list.push_back(e.recno);
    }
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

uint32_t WorkArea::bulkAppend(const std::function<bool(std::string&)>& next, const Progress& progress,
                              uint32_t every) {
    goCold();
    if (every == 0) every = 1;
    const uint32_t before = table_.count();
    markIndexChanging();
    std::string buffer, rec;
    uint32_t inBuffer = 0, added = 0;
    try {
        while (true) {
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
    if (progress && (added == 0 || added % every != 0)) progress(added);  // the last count, unless just given
    ++generation_;
    dirty_ = true;
    place_.reset();
    if (cdx_ && added > 0) {
        if (added < 64 || added * 8 < before) {
            // A few records into a large table: inserting them costs less than sorting everything.
            std::string stored;
            for (uint32_t r = before + 1; r <= before + added; ++r) {
                table_.read(r, stored);
                for (const Order& o : orders_)
                    if (inOrder(o, stored)) o.tag->insert(keyOf(o, stored), r);
            }
        } else {
            std::vector<TagSpec> specs;
            for (const Order& o : orders_) specs.push_back(o.tag->spec());
            rebuildIndex(currentDefs(specs), {}, 1);
        }
    }
    finishChange();
    if (added > 0)
        load(table_.count());
    else
        goTop();
    return added;
}

uint32_t WorkArea::appendFrom(const fs::path& sourcePath, const Progress& progress, uint32_t every) {
    goCold();
    const DbfFile source =
        DbfFile::open(resolveNoCase(sourcePath).value_or(sourcePath), false, File::Lock::Shared);
    struct Pair {
        int to, from;
    };
    std::vector<Pair> pairs;
    for (size_t i = 0; i < table_.fields().size(); ++i) {
        const int j = source.fieldIndex(table_.fields()[i].name);
        if (j >= 0) pairs.push_back({static_cast<int>(i), j});
    }
    uint32_t r = 0;
    std::string src;
    return bulkAppend(
        [&](std::string& rec) {
            while (++r <= source.count()) {
                source.read(r, src);
                if (src[0] == DbfFile::kDeleted) continue;
                for (const Pair& p : pairs) {
                    const FieldDef& from = source.fields()[p.from];
                    const FieldDef& to = table_.fields()[p.to];
                    Value v = from.type == FieldType::Memo
                                  ? Value(source.readMemo(source.memoBlock(p.from, src)))
                                  : source.decode(p.from, src);
                    if (to.type == FieldType::Memo) {
                        const Value text = convertValue(v, FieldDef{to.name, FieldType::Character, 254, 0});
                        table_.setMemoBlock(p.to, table_.writeMemo(std::get<std::string>(text)), rec);
                    } else {
                        table_.encode(p.to, convertValue(v, to), rec);
                    }
                }
                return true;
            }
            return false;
        },
        progress, every);
}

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
    const File in = File::open(resolveNoCase(file).value_or(file), false, File::Lock::None);
    std::string data(in.size(), '\0');
    data.resize(in.readSome(0, data.data(), data.size()));
    if (const size_t end = data.find('\x1A'); end != std::string::npos) data.resize(end);
    size_t at = 0;
    const auto& fields = table_.fields();
    return bulkAppend(
        [&](std::string& rec) {
            if (at >= data.size()) return false;
            size_t eol = data.find('\n', at);
            std::string_view line(data.data() + at, (eol == std::string::npos ? data.size() : eol) - at);
            at = eol == std::string::npos ? data.size() : eol + 1;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            size_t cursor = 0;
            for (size_t i = 0; i < fields.size(); ++i) {
                const FieldDef& f = fields[i];
                if (f.type == FieldType::Memo) continue;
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
                        table_.encode(i, raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y',
                                      rec);
                        break;
                    default:
                        table_.encode(i, parseNumber(raw), rec);
                }
            }
            return true;
        },
        {}, 1);
}

void WorkArea::buildTag(const TagDef& def, const Progress& progress, uint32_t every) {
    goCold();
    std::vector<TagBuild> builds;
    builds.push_back(prepareTag(def, table_));
    deleted_ = computeEntries(table_, builds, progress, every);
    deletedCount_ = static_cast<uint32_t>(deleted_->size());
    if (!cdx_) {
        cdx_ = factory_.create(siblingFile(path(), ".cdx"));
        siblingIndexExists_ = true;
        keepStaleMark_ = false;
        table_.setIndexFlag(true);
    }
    keepStaleMark_ = true;
    table_.setUpdating(true);
    orders_.clear();
    place_.reset();
    cdx_->addSortedTag(builds[0].spec, *builds[0].entries);
    builds[0].entries.reset();
    cdx_->flush();
    bindOrders();
    keepStaleMark_ = false;
    indexChanging_ = true;
    for (size_t i = 0; i < orders_.size(); ++i)
        if (orders_[i].tag->spec().name == builds[0].spec.name) order_ = static_cast<unsigned>(i + 1);
    ++generation_;
    dirty_ = true;
    finishChange();
    goTop();
}

void WorkArea::createIndex(const std::vector<TagDef>& tags, const Progress& progress, uint32_t every) {
    goCold();
    rebuildIndex(tags, progress, every);
    finishChange();
    order_ = orders_.empty() ? 0 : 1;
    goTop();
}

void WorkArea::closeFiles() {
    if (closed_) return;
    closed_ = true;
    goCold();
    if (dirty_ || indexChanging_) finishChange();
}

// =========================================================================================== Workspace

Workspace::Workspace(IndexFactory factory) : factory_(std::move(factory)) {}

Workspace::~Workspace() {
    try {
        closeAll();
    } catch (...) {
    }
}

WorkArea& Workspace::open(const fs::path& requested, std::string_view aliasText, bool withIndex) {
    const std::string alias = upperAscii(aliasText);
    if (alias.empty()) throw Error(ErrorCode::Usage, "Falta el alias de la tabla.");
    if (find(alias)) throw Error(ErrorCode::Usage, "El alias " + alias + " ya está en uso.");
    const fs::path path = resolveNoCase(requested).value_or(requested);
    DbfFile table = DbfFile::open(path, true, File::Lock::Exclusive);
    bool cdxExists = false;
    const fs::path cdxPath = siblingFile(path, ".cdx", &cdxExists);
    std::unique_ptr<CdxFile> cdx;
    const bool staleMark = table.updatingMark();
    if (withIndex) {
        if (!cdxExists)
            throw Error(ErrorCode::NotFound, "Falta el índice " + cdxPath.filename().string() + ".");
        if (staleMark)
            throw Error(ErrorCode::Corrupt, "El índice " + cdxPath.filename().string() +
                                                " no está al día con su tabla (el programa se interrumpió): "
                                                "hay que regenerar los índices.");
        const DbfFile& fields = table;
        cdx = factory_.open(cdxPath, [&fields](const TagSpec& spec) {
            try {
                return KeyFormat::of(Expression(spec.keyExpr, fields), fields).kind;
            } catch (const Error&) {
                return KeyKind::Character;  // the tag is refused with a clear error once the area binds it
            }
        });
    }
    std::optional<uint32_t> deleted;
    if (cdx) {
        const auto kept = cdx->tableStamp();
        if (!kept || !kept->sameTable(table.stamp()))
            throw Error(ErrorCode::StaleIndex,
                        "El índice " + cdxPath.filename().string() + " no corresponde a la tabla " +
                            path.filename().string() +
                            " tal como está ahora (se ha modificado sin él): hay que regenerarlo.");
        if (kept->deleted != 0xFFFFFFFF) deleted = kept->deleted;
        // The index belongs to the table as it is: a tag without condition has an entry per record.
        for (size_t i = 0; i < cdx->tagCount(); ++i)
            if (CdxTag& tag = cdx->tag(i); tag.spec().forExpr.empty() && !tag.spec().unique)
                tag.knowSize(table.count());
    }
    std::unique_ptr<WorkArea> area(new WorkArea(alias, std::move(table), std::move(cdx), factory_, deleted));
    if (!withIndex) {
        area->siblingIndexExists_ = cdxExists;
        area->keepStaleMark_ = staleMark;
    }
    areas_.push_back(std::move(area));
    current_ = areas_.back().get();
    return *current_;
}

WorkArea* Workspace::find(std::string_view aliasText) {
    const std::string alias = upperAscii(aliasText);
    for (auto& a : areas_)
        if (a->alias() == alias) return a.get();
    return nullptr;
}

WorkArea& Workspace::select(std::string_view alias) {
    WorkArea* a = find(alias);
    if (!a)
        throw Error(ErrorCode::Usage,
                    "No hay ninguna tabla abierta con el alias " + std::string(alias) + ".");
    current_ = a;
    return *a;
}

WorkArea& Workspace::current() {
    if (!current_) throw Error(ErrorCode::Usage, "No hay ninguna tabla abierta.");
    return *current_;
}

void Workspace::close(std::string_view alias) {
    WorkArea* a = find(alias);
    if (!a) return;
    auto it = std::find_if(areas_.begin(), areas_.end(), [&](auto& p) { return p.get() == a; });
    std::unique_ptr<WorkArea> owned = std::move(*it);
    areas_.erase(it);
    if (current_ == a) current_ = nullptr;
    owned->closeFiles();  // throws on a write error; the destructor then only releases
}

void Workspace::closeAll() {
    std::exception_ptr first;
    while (!areas_.empty()) {
        std::unique_ptr<WorkArea> owned = std::move(areas_.back());
        areas_.pop_back();
        try {
            owned->closeFiles();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    current_ = nullptr;
    if (first) std::rethrow_exception(first);
}

// ------------------------------------------------------------------------------------------- places

KeepPlace::KeepPlace(WorkArea& area, What what)
    : area_(area), what_(what), order_(area.order()), recno_(area.recNo()), eof_(area.eof()) {}

KeepPlace::~KeepPlace() {
    if (!active_) return;
    try {
        restore();
    } catch (const Error&) {
    }
}

void KeepPlace::restore() {
    if (what_ == OrderAndRecord) area_.setOrder(order_);
    area_.goTo(eof_ ? area_.recCount() + 1 : recno_);
}

}  // namespace dbf
