// The deflate in parallel blocks: every cut of the input (none, one block, a block and a byte, many
// blocks) joins into one raw deflate stream that zlib's inflater and Python's read back as the input,
// with the input's CRC-32; a failure of the reader comes back whole and leaves the workers usable.
#include <zlib.h>

#include <stdexcept>
#include <string>

#include "datastore/pardeflate.h"
#include "dbf/support.h"
#include "support.h"

namespace {

struct Stream {
    std::string bytes;
    datastore::ParallelDeflate::Totals totals;
};

Stream compress(datastore::ParallelDeflate& deflate, const std::string& input) {
    Stream s;
    size_t at = 0;
    s.totals = deflate.compress(
        [&](char* buffer, size_t n) {
            // Short reads, as a pipe or a slow disk gives them.
            const size_t got = std::min({n, input.size() - at, size_t(7000)});
            std::copy_n(input.data() + at, got, buffer);
            at += got;
            return got;
        },
        [&](const char* data, size_t n) { s.bytes.append(data, n); });
    return s;
}

std::string inflateRaw(const std::string& stream) {
    z_stream z{};
    inflateInit2(&z, -MAX_WBITS);
    std::string out;
    char buffer[65536];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    EXPECT_EQ(rc, Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u);  // nothing after the end of the stream
    inflateEnd(&z);
    return out;
}

// Rows of a cost-sheet table: what a backup mostly holds.
std::string tableLike(size_t n) {
    std::string s;
    for (size_t i = 0; s.size() < n; ++i)
        s += " R" + std::to_string(i / 10 % 9000) + "      I" + std::to_string(i * 7 % 1500) +
             "    Ingrediente " + std::to_string(i * 7 % 1500) + "                 0.250    0.40";
    s.resize(n);
    return s;
}

}  // namespace

TEST(ParallelDeflate, EveryCutOfTheInputJoinsIntoOneStream) {
    constexpr size_t kBlock = 32 * 1024;
    const std::string noise = dstest::noise(5 * kBlock + 17);
    const struct {
        const char* what;
        std::string input;
    } cases[] = {
        {"empty", ""},
        {"one byte", "x"},
        {"one block", tableLike(kBlock)},
        {"a block and a byte", tableLike(kBlock + 1)},
        {"many blocks", tableLike(40 * kBlock + 123)},
        {"incompressible", noise},
    };
    datastore::ParallelDeflate deflate(4, kBlock);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Stream s = compress(deflate, c.input);
        EXPECT_EQ(s.totals.in, c.input.size());
        EXPECT_EQ(s.totals.out, s.bytes.size());
        EXPECT_EQ(s.totals.crc, crc32(0, reinterpret_cast<const Bytef*>(c.input.data()),
                                      static_cast<uInt>(c.input.size())));
        EXPECT_EQ(inflateRaw(s.bytes), c.input);
    }
    // The blocks lean on the ones before them: table rows shrink as one deflater's would.
    const std::string rows = tableLike(40 * kBlock);
    const Stream s = compress(deflate, rows);
    EXPECT_LT(s.bytes.size(), rows.size() / 8);
}

TEST(ParallelDeflate, PythonReadsTheJoinedStream) {
    datastore::ParallelDeflate deflate(3, 32 * 1024);
    const std::string input = tableLike(300 * 1024);
    const Stream s = compress(deflate, input);
    dstest::TempFolder dir;
    dstest::writeFile(dir / "flujo.bin", s.bytes);
    const auto r = testsupport::run({"/usr/bin/python3", "-c",
                                     "import sys, zlib\n"
                                     "d = zlib.decompressobj(-15)\n"
                                     "out = d.decompress(open(sys.argv[1], 'rb').read())\n"
                                     "print(len(out), d.eof, len(d.unused_data), zlib.crc32(out))",
                                     (dir / "flujo.bin").string()});
    EXPECT_EQ(r.out, std::to_string(input.size()) + " True 0 " + std::to_string(s.totals.crc) + "\n");
}

TEST(ParallelDeflate, AFailingReaderComesBackAndTheWorkersGoOn) {
    datastore::ParallelDeflate deflate(2, 32 * 1024);
    const std::string input = tableLike(20 * 32 * 1024);
    size_t at = 0;
    EXPECT_THROW(deflate.compress(
                     [&](char* buffer, size_t n) -> size_t {
                         if (at > 12 * 32 * 1024) throw std::runtime_error("disco");
                         const size_t got = std::min(n, input.size() - at);
                         std::copy_n(input.data() + at, got, buffer);
                         at += got;
                         return got;
                     },
                     [](const char*, size_t) {}),
                 std::runtime_error);
    EXPECT_EQ(inflateRaw(compress(deflate, input).bytes), input);
}
