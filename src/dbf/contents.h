#pragma once
// A sum that tells whether a table's records are still the bytes an index was built from, without the
// index: each record's bytes (with its number) hashed to 64 bits, the hashes added. A write changes the
// sum by what one record's hash changes, so the table keeps it up to date as it writes, and the index's
// stamp carries it. A copy of the folder (same bytes, new file times) is then recognised by summing the
// table once, instead of rebuilding every index; a table changed behind the index's back gives another
// sum (two different records have the same hash with a chance of 2^-64).
//
// Not a defence against someone who wants the sums to agree: the stamp is there to notice accidents.

#include <cstddef>
#include <cstdint>

namespace dbf {

// The hash of record `recno` holding `n` bytes as stored in the file.
uint64_t recordSum(uint32_t recno, const char* bytes, size_t n);

// The hash of text that describes the table, not its records (its structure): combined with the records'
// sums so that a table whose fields were redefined in place does not pass for the one its index knew.
uint64_t textSum(const char* bytes, size_t n);

}  // namespace dbf
