// A work area's reading side: its orders, moves and seeks in them, key positions, and field values.

#include "dbf/workarea.h"

#include <algorithm>

#include "dbf/charset.h"
#include "dbf/error.h"

namespace dbf {

// A stamp's deleted count, when given, seeds deletedCount_, and a count of 0 spares deletedSet
// from reading the flags. The orders are bound before one is picked, with order 1 being the first
// tag and 0 being record order. goTop then lands on the first visible record, or at EOF.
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

// Compiles the tag's key and FOR expressions against this table and checks the key's length. An
// Expression error here means the index does not fit the table, so it becomes Corrupt; other
// errors pass through unchanged.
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

// Accepts 0 (record order) up to the number of tags. The remembered place is dropped because it
// belongs to the previous order; the record itself is not moved.
void WorkArea::setOrder(unsigned n) {
    if (n > orders_.size())
        throw Error(ErrorCode::Usage, "La tabla " + alias_ + " no tiene el orden " + std::to_string(n) + ".");
    goCold();
    order_ = n;
    place_.reset();
}

void WorkArea::setOrder(std::string_view tag) {
    for (size_t i = 0; i < orders_.size(); ++i)
        if (sameNameAscii(orders_[i].tag->spec().name, tag)) return setOrder(static_cast<unsigned>(i + 1));
    throw Error(ErrorCode::Usage, "La tabla " + alias_ + " no tiene la etiqueta " + std::string(tag) + ".");
}

const TagSpec& WorkArea::orderSpec(unsigned n) const {
    if (n < 1 || n > orders_.size())
        throw Error(ErrorCode::Usage, "La tabla " + alias_ + " no tiene el orden " + std::to_string(n) + ".");
    return orders_[n - 1].tag->spec();
}

// ---------------------------------------------------------------------------------------- positioning

void WorkArea::load(uint32_t recno) {
    // Loads the record even when it is deleted, unlike loadIfVisible. No index entry led here, so
    // no place is kept.
    table_.read(recno, record_);
    recno_ = recno;
    eof_ = false;
    place_.reset();
}

// Remembers the entry the record was reached through, so skip and keyNo go on from it even when
// the record's key has changed since the index was written. A deleted record is refused, and
// place_ is left as it was.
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
    // Record-order walks stay within 1..count, so a number outside that range can only come from
    // an index entry and is reported as a broken index.
    if (recno < 1 || recno > table_.count())
        throw Error(ErrorCode::Corrupt, "El índice de " + path().filename().string() +
                                            " apunta a un registro que no existe: hay que regenerarlo.");
    // The deleted list is consulted only when already built. Reading into scratch_ and swapping
    // leaves record_ and recno_ on the previous record when this one is deleted.
    if (deleted_ && std::binary_search(deleted_->begin(), deleted_->end(), recno)) return false;
    table_.read(recno, scratch_);
    if (scratch_[0] == DbfFile::kDeleted) return false;
    record_.swap(scratch_);
    recno_ = recno;
    eof_ = false;
    return true;
}

void WorkArea::setEof() {
    // EOF sits one past the last record, on a blank record, so fields read as blank values.
    recno_ = table_.count() + 1;
    record_ = table_.blankRecord();
    eof_ = true;
    place_.reset();
}

bool WorkArea::isDeleted(uint32_t recno) {
    return std::binary_search(deletedSet().begin(), deletedSet().end(), recno);
}

// Built on first use and cached, after which deletedCount_ holds its size. The binary searches on
// it rely on ascending record numbers.
const std::vector<uint32_t>& WorkArea::deletedSet() {
    // Known to be none (the index's stamp said so, or a pack since): no need to read the flags.
    if (!deleted_) deleted_ = deletedCount_ == 0 ? std::vector<uint32_t>() : table_.deletedRecords();
    deletedCount_ = static_cast<uint32_t>(deleted_->size());
    return *deleted_;
}

// Returns the 0-based position of the current record in order o and sets member. The remembered
// entry is tried first, then the key of the record as it is now, if inOrder accepts it. Failing
// both, member is false and the result is where that key would go.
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

// Index walks take each entry's successor into f and swap it in until one is visible. With none,
// the work area is at EOF with bof_ set as well.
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
        // With r unsigned, the loop ends at r = 0 before any wrap, and an empty table never enters
        // it.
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
        // goBottom is that first step: skip(-1) from EOF ends on the last record, while skip(-3)
        // goes on with n = -2. An empty table stays at EOF.
        if (eof_ || ++n == 0) return;
    }
    if (eof_) return;
    const uint32_t count = table_.count();
    if (order_ == 0) {
        // Record order steps one record at a time, counting only visible ones. Past the end gives
        // EOF; before the start gives the top with bof_ set.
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

// Character values match as a prefix cut to the key length; other types match only as the whole
// key. Seeking "AB" in a 10-byte key starts at "AB" plus eight zero bytes and succeeds if the
// first visible entry from there begins with "AB". On a miss, soft leaves the work area on that
// entry; otherwise it goes to EOF.
bool WorkArea::seek(const Value& value, bool soft) {
    goCold();
    bof_ = found_ = false;
    if (order_ == 0) throw Error(ErrorCode::Usage, "La tabla " + alias_ + " no tiene un orden para buscar.");
    const Order& o = orders_[order_ - 1];
    if (typeOf(value) != o.format.type)
        throw Error(ErrorCode::Usage, "El valor buscado no es del tipo de la clave de " + alias_ + ".");
    // Every key starting with the prefix sorts at or after the prefix padded with the lowest bytes.
    std::string& start = seekKey_;
    size_t prefix = 0;
    if (o.format.type == ValueType::Character) {
        const std::string& text = std::get<std::string>(value);
        prefix = std::min<size_t>(text.size(), o.format.length);
        start.assign(text, 0, prefix);
    } else {
        start = o.format.key(value);
        prefix = start.size();
    }
    start.resize(o.format.length, '\0');
    KeyEntry& e = seekAt_[0];
    KeyEntry& f = seekAt_[1];
    for (bool more = o.tag->lowerEntry(start, 0, e); more; more = o.tag->next(e.key, e.recno, f), e.swap(f)) {
        if (!visit(e)) continue;
        found_ = e.key.compare(0, prefix, start, 0, prefix) == 0;
        if (!found_ && !soft) setEof();
        return found_;
    }
    setEof();
    return false;
}

// ------------------------------------------------------------------------------------ key positions

const std::vector<uint32_t>& WorkArea::deletedOrdinals(unsigned order) {
    // Cached per order until generation_ moves on. Each deleted record that passes the FOR
    // condition is looked up by the key computed from its stored bytes, and one not found under
    // that key is left out. The sorted list gives, by binary search, the number of deleted entries
    // before an ordinal.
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
        // In record order this is recno less the deleted records before it, so recno 5 with
        // deleted {2, 9} gives 4.
        return recno_ - static_cast<uint32_t>(std::lower_bound(d.begin(), d.end(), recno_) - d.begin());
    }
    bool member = false;
    const uint32_t ord = currentOrdinal(orders_[order_ - 1], member);
    if (!member) return 0;
    const auto& d = deletedOrdinals(order_);
    // Ordinal 5 with deleted ordinals {1, 3, 7} gives 5 + 1 - 2 = 4.
    return ord + 1 - static_cast<uint32_t>(std::lower_bound(d.begin(), d.end(), ord) - d.begin());
}

uint32_t WorkArea::keyCount() {
    goCold();
    if (order_ == 0) return table_.count() - static_cast<uint32_t>(deletedSet().size());
    const Order& o = orders_[order_ - 1];
    const uint32_t size = o.tag->size();
    // Without a FOR condition or unique keys, the tag must hold one key per record, deleted ones
    // included. Any other size means the index is out of step, and indexOutOfStep throws.
    if (!o.cond && !o.tag->spec().unique && size != table_.count())
        indexOutOfStep(o.tag->spec().name + " tiene " + std::to_string(size) + " claves para " +
                       std::to_string(table_.count()) + " registros");
    return size - static_cast<uint32_t>(deletedOrdinals(order_).size());
}

namespace {

// The smallest position p (1-based) with p - |{d in skipped : d <= p}| == n and p not in `skipped`.
uint32_t nthNotIn(const std::vector<uint32_t>& skipped, uint32_t n) {
    // Iterates p = n + (skipped positions at or below p) until it settles. With skipped {2, 3} and
    // n = 2, p goes 2, 3, 4; at 4, two are skipped, 4 - 2 = 2 and 4 is not skipped, so the result
    // is 4. Past 32 bits it gives 0.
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
    // keyCount throws here, before the record moves, when the index is out of step.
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
    // A memo reads as its text: none at EOF, then any text parked by put() ahead of the record's
    // own block, else the block the record points to in the memo file.
    if (table_.fields()[p].type == FieldType::Memo) {
        if (eof_) return std::string();
        if (auto it = pendingMemo_.find(p); it != pendingMemo_.end()) return it->second;
        return table_.readMemo(table_.memoBlock(p, record_));
    }
    return table_.decode(p, record_);
}

bool WorkArea::holdsMemo(int p, const std::string& text) const {
    try {
        return table_.readMemo(table_.memoBlock(static_cast<size_t>(p), record_)) == text;
    } catch (const Error&) {
        return false;  // a memo that does not read back is written anew
    }
}

std::string_view WorkArea::fieldBytes(int p) const {
    if (p < 0 || p >= static_cast<int>(table_.fields().size()) || table_.fields()[p].type == FieldType::Memo)
        throw Error(ErrorCode::Usage, "Campo inexistente en " + alias_ + ".");
    // The view points into record_, so it holds only until the record buffer changes.
    return std::string_view(record_).substr(table_.fieldOffset(static_cast<size_t>(p)),
                                            table_.fields()[p].width);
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

// The first change while hot_ is false copies the record into original_, keeping it as it was
// before this round of edits. hot_ is set only after encode succeeds, so a rejected value leaves
// nothing pending. Memo text waits in pendingMemo_ while the record's block pointer is left as it
// is.
void WorkArea::put(int p, const Value& v) {
    if (p < 0 || p >= static_cast<int>(table_.fields().size()))
        throw Error(ErrorCode::Usage, "Campo inexistente en " + alias_ + ".");
    if (eof_) return;  // at the end of the table assignments change nothing
    const FieldDef& f = table_.fields()[p];
    if (f.type == FieldType::Memo && !std::holds_alternative<std::string>(v))
        throw Error(ErrorCode::Usage, "Tipo de dato erróneo para el campo " + f.name + ".");
    if (f.type == FieldType::Memo && holdsMemo(p, std::get<std::string>(v))) {
        // Given the text it holds, a memo keeps its block: written again it would only add a copy of it
        // to the memo file, and a sync of that file to the save.
        pendingMemo_.erase(p);
        return;
    }
    if (!hot_) original_ = record_;
    if (f.type != FieldType::Memo) table_.encode(p, v, record_);  // throws on a mismatch, changing nothing
    hot_ = true;
    if (f.type == FieldType::Memo) pendingMemo_[p] = std::get<std::string>(v);
}

}  // namespace dbf
