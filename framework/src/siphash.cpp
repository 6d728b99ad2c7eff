// SipHash-1-3 with 128-bit output (one compression round, three finalisation rounds), the
// asset index's hash. Keys are k0 = 0 and k1 = the table key; bytes are hashed as given.
#include <bit>
#include <cstring>

#include "webframe/assets.h"

namespace webframe {
namespace {

inline std::uint64_t rotl(std::uint64_t x, int b) { return std::rotl(x, b); }

struct State {
  std::uint64_t v0, v1, v2, v3;
  // The order of these steps is part of the hash. Changing it would move paths to other rows than
  // the ones the tables were built for.
  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
  // The word enters v3 before the round and v0 after it; both halves are needed.
  void absorb(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

inline std::uint64_t load_le64(const unsigned char* p) {
  std::uint64_t v;
  // memcpy also allows reading from addresses that are not 8-byte aligned.
  std::memcpy(&v, p, 8);  // one load; the targets are little-endian
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

}  // namespace

Hash128 siphash13_128(std::uint64_t key, std::string_view bytes) {
  const std::uint64_t k0 = 0, k1 = key;
  State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
          k1 ^ 0x7465646279746573ULL};
  s.v1 ^= 0xee;  // 128-bit output variant
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  const std::size_t whole = n & ~std::size_t{7};
  for (std::size_t i = 0; i < whole; i += 8) s.absorb(load_le64(p + i));
  // The final word holds the length modulo 256 in its top byte and the 0 to 7 leftover bytes
  // below. For 11 bytes it is 11 << 56 plus bytes 8 to 10. It is absorbed even when nothing is
  // left over.
  std::uint64_t last = static_cast<std::uint64_t>(n & 0xff) << 56;
  switch (n & 7) {
    case 7:
      last |= static_cast<std::uint64_t>(p[whole + 6]) << 48;
      [[fallthrough]];
    case 6:
      last |= static_cast<std::uint64_t>(p[whole + 5]) << 40;
      [[fallthrough]];
    case 5:
      last |= static_cast<std::uint64_t>(p[whole + 4]) << 32;
      [[fallthrough]];
    case 4:
      last |= static_cast<std::uint64_t>(p[whole + 3]) << 24;
      [[fallthrough]];
    case 3:
      last |= static_cast<std::uint64_t>(p[whole + 2]) << 16;
      [[fallthrough]];
    case 2:
      last |= static_cast<std::uint64_t>(p[whole + 1]) << 8;
      [[fallthrough]];
    case 1:
      last |= static_cast<std::uint64_t>(p[whole]);
      break;
    default:
      break;
  }
  s.absorb(last);

  s.v2 ^= 0xee;
  s.round();
  s.round();
  s.round();
  // Must be read before the further rounds, which change the same state to produce the second
  // half.
  const std::uint64_t lo = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  s.v1 ^= 0xdd;
  s.round();
  s.round();
  s.round();
  const std::uint64_t hi = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  return {lo, hi};
}

// Maps a path to its row in a perfect hash table. Unknown paths also land on some row, so the
// caller has to compare the stored path.
std::size_t phf_index(std::uint64_t key, std::span<const Displacement> disps, std::size_t rows,
                      std::string_view path) {
  // Avoids dividing by zero. The 0 returned is not a usable row when the table is empty.
  if (rows == 0 || disps.empty()) return 0;
  const Hash128 h = siphash13_128(key, path);
  const auto g = static_cast<std::uint32_t>(h.lo >> 32);
  const auto f1 = static_cast<std::uint32_t>(h.lo);
  const auto f2 = static_cast<std::uint32_t>(h.hi);
  // Tables hold far fewer than 2^32 rows, and 32-bit division is much cheaper than 64-bit.
  const Displacement& d = disps[g % static_cast<std::uint32_t>(disps.size())];
  // With d1 = 2, d2 = 3, f1 = 5 and f2 = 7 this gives 20, which is row 4 of 8.
  const std::uint32_t mixed = d.d2 + f1 * d.d1 + f2;  // wraps modulo 2^32
  return mixed % static_cast<std::uint32_t>(rows);
}

}  // namespace webframe
