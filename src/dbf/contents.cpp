// Record hashing for the table's content sum (contents.h). Four lanes of 64-bit words, each word mixed
// in by a multiply and a rotation so that every input bit reaches every output bit, then the lanes and
// the length folded and mixed once more. Fast enough that summing a table runs at the speed of reading
// it.
#include "dbf/contents.h"

#include <cstring>

namespace dbf {

namespace {

constexpr uint64_t kOdd1 = 0x9E3779B97F4A7C15ull;  // the golden ratio in 64 bits
constexpr uint64_t kOdd2 = 0xBF58476D1CE4E5B9ull;
constexpr uint64_t kOdd3 = 0x94D049BB133111EBull;

inline uint64_t rotl(uint64_t x, int r) {
    return (x << r) | (x >> (64 - r));
}

inline uint64_t word(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

inline uint64_t mixIn(uint64_t lane, uint64_t w) {
    return rotl(lane + w * kOdd2, 31) * kOdd1;
}

// Every bit of x spread over the result.
inline uint64_t finish(uint64_t x) {
    x ^= x >> 30;
    x *= kOdd2;
    x ^= x >> 27;
    x *= kOdd3;
    return x ^ (x >> 31);
}

uint64_t hash(uint64_t seed, const char* p, size_t n) {
    uint64_t a = seed + kOdd1, b = seed ^ kOdd2, c = seed + kOdd3, d = seed - kOdd1;
    const char* const end = p + n;
    for (; end - p >= 32; p += 32) {
        a = mixIn(a, word(p));
        b = mixIn(b, word(p + 8));
        c = mixIn(c, word(p + 16));
        d = mixIn(d, word(p + 24));
    }
    for (; end - p >= 8; p += 8) a = mixIn(a, word(p));
    if (p < end) {
        uint64_t last = 0;
        std::memcpy(&last, p, static_cast<size_t>(end - p));
        b = mixIn(b, last);
    }
    uint64_t h = rotl(a, 1) + rotl(b, 17) + rotl(c, 33) + rotl(d, 47);
    return finish(h ^ (static_cast<uint64_t>(n) * kOdd3));
}

}  // namespace

uint64_t recordSum(uint32_t recno, const char* bytes, size_t n) {
    return hash(finish(recno + 1), bytes, n);
}

uint64_t textSum(const char* bytes, size_t n) {
    return hash(0, bytes, n);
}

}  // namespace dbf
