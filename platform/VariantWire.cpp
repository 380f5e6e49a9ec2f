#include "platform/VariantWire.h"

#include "platform/VariantStorage.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
// GCC 12 takes the deliberately undefined vectors of the AVX-512 intrinsics for uninitialised
// variables once they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

namespace qm {

namespace {

constexpr std::int8_t kExtEmpty = 1;
constexpr std::int8_t kExtDate = 2;
constexpr std::int8_t kExtArray = 3;
constexpr std::uint64_t kMaxUInt32 = std::numeric_limits<std::uint32_t>::max();

// The decoder recurses once per level, so no caller may lift the depth beyond what any
// thread's stack holds.
int DepthLimit(const WireLimits& limits) { return std::min(limits.MaxDepth, 1000); }

[[noreturn]] void Fail(std::size_t offset, const QString& what) {
  throw EWireError(
      QStringLiteral("Malformed variant data at byte %1: %2").arg(offset).arg(what));
}

std::uint64_t ReadBigEndian(const unsigned char* p, int n) {
  std::uint64_t value = 0;
  for (int i = 0; i < n; ++i) value = (value << 8) | p[i];
  return value;
}

// ---- msgpack headers, shared by the measurer and the decoder ----

enum class Tag : std::uint8_t {
  Nil, False, True, UInt, Int, Float32, Float64, Str, Bin, Ext, Array, Map, Reserved
};

// One msgpack header: the type byte and what follows it before any payload or items.
struct Header {
  Tag tag = Tag::Nil;
  std::size_t size = 1;      // bytes of the header itself
  std::uint64_t length = 0;  // payload bytes of str/bin/ext, items of array/map
  std::uint64_t bits = 0;    // int value (two's complement for Int) or float bits
  std::int8_t extType = 0;
};

// How the header of a type byte in 0xc0..0xdf is laid out.
struct Layout {
  Tag tag;
  std::uint8_t lengthBytes;  // big-endian length after the type byte
  std::uint8_t valueBytes;   // big-endian int or float value
  bool ext;                  // an ext type byte follows the length
  std::uint8_t fixedLength;  // payload length of fixext forms
};

Layout LayoutOf(unsigned char b) {
  static constexpr Layout kLayouts[32] = {
      {Tag::Nil, 0, 0, false, 0},     {Tag::Reserved, 0, 0, false, 0},
      {Tag::False, 0, 0, false, 0},   {Tag::True, 0, 0, false, 0},
      {Tag::Bin, 1, 0, false, 0},     {Tag::Bin, 2, 0, false, 0},
      {Tag::Bin, 4, 0, false, 0},     {Tag::Ext, 1, 0, true, 0},
      {Tag::Ext, 2, 0, true, 0},      {Tag::Ext, 4, 0, true, 0},
      {Tag::Float32, 0, 4, false, 0}, {Tag::Float64, 0, 8, false, 0},
      {Tag::UInt, 0, 1, false, 0},    {Tag::UInt, 0, 2, false, 0},
      {Tag::UInt, 0, 4, false, 0},    {Tag::UInt, 0, 8, false, 0},
      {Tag::Int, 0, 1, false, 0},     {Tag::Int, 0, 2, false, 0},
      {Tag::Int, 0, 4, false, 0},     {Tag::Int, 0, 8, false, 0},
      {Tag::Ext, 0, 0, true, 1},      {Tag::Ext, 0, 0, true, 2},
      {Tag::Ext, 0, 0, true, 4},      {Tag::Ext, 0, 0, true, 8},
      {Tag::Ext, 0, 0, true, 16},     {Tag::Str, 1, 0, false, 0},
      {Tag::Str, 2, 0, false, 0},     {Tag::Str, 4, 0, false, 0},
      {Tag::Array, 2, 0, false, 0},   {Tag::Array, 4, 0, false, 0},
      {Tag::Map, 2, 0, false, 0},     {Tag::Map, 4, 0, false, 0},
  };
  return kLayouts[b - 0xc0];
}

std::uint64_t SignExtend(std::uint64_t raw, int bytes) {
  const int shift = 64 - 8 * bytes;
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(raw << shift) >> shift);
}

// Header of a type byte with its value in the byte itself.
Header FixedHeader(unsigned char b) {
  Header h;
  if (b <= 0x7f) {
    h.tag = Tag::UInt;
    h.bits = b;
  } else if (b >= 0xe0) {
    h.tag = Tag::Int;
    h.bits = SignExtend(b, 1);
  } else if (b <= 0x8f) {
    h.tag = Tag::Map;
    h.length = b & 0x0fu;
  } else if (b <= 0x9f) {
    h.tag = Tag::Array;
    h.length = b & 0x0fu;
  } else {
    h.tag = Tag::Str;
    h.length = b & 0x1fu;
  }
  return h;
}

// The header at `pos`; empty when the bytes end inside it.
// Reads the header at `pos` into `h`; false when the bytes end inside it.
bool ReadHeaderInto(std::string_view bytes, std::size_t pos, Header& h) {
  if (pos >= bytes.size()) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + pos;
  if (p[0] < 0xc0 || p[0] >= 0xe0) {
    h = FixedHeader(p[0]);
    return true;
  }
  const Layout layout = LayoutOf(p[0]);
  h = Header{};
  h.tag = layout.tag;
  h.size = 1u + layout.lengthBytes + (layout.ext ? 1u : 0u) + layout.valueBytes;
  if (bytes.size() - pos < h.size) return false;
  h.length = layout.lengthBytes ? ReadBigEndian(p + 1, layout.lengthBytes) : layout.fixedLength;
  if (layout.ext) h.extType = static_cast<std::int8_t>(p[1 + layout.lengthBytes]);
  if (layout.valueBytes) {
    h.bits = ReadBigEndian(p + 1, layout.valueBytes);
    if (h.tag == Tag::Int) h.bits = SignExtend(h.bits, layout.valueBytes);
  }
  return true;
}

std::optional<Header> ReadHeader(std::string_view bytes, std::size_t pos) {
  Header h;
  if (!ReadHeaderInto(bytes, pos, h)) return std::nullopt;
  return h;
}

bool HasPayload(Tag tag) { return tag == Tag::Str || tag == Tag::Bin || tag == Tag::Ext; }
bool IsContainer(Tag tag) { return tag == Tag::Array || tag == Tag::Map; }

// Lengths a peer may claim, checked before anything is allocated or awaited.
void CheckClaims(const Header& h, std::size_t at, const WireLimits& limits) {
  if (h.tag == Tag::Reserved) Fail(at, QStringLiteral("reserved type byte 0xc1"));
  if (HasPayload(h.tag) && h.length > limits.MaxTextBytes)
    Fail(at, QStringLiteral("a payload of %1 bytes exceeds the limit of %2")
                 .arg(h.length).arg(limits.MaxTextBytes));
  if (IsContainer(h.tag) && h.length > limits.MaxArrayLength)
    Fail(at, QStringLiteral("%1 items exceed the limit of %2")
                 .arg(h.length).arg(limits.MaxArrayLength));
}

// ---- encoding ----

// Bytes of the shortest str header for a text of `size` bytes.
std::size_t StrHeaderSize(std::uint64_t size) {
  return size < 32 ? 1 : size < 256 ? 2 : size < 65536 ? 3 : 5;
}

// Room for msgpack in the caller's string, after what it holds. The encoder keeps its write
// position in a local pointer and asks for room ahead of what it writes: a position kept here
// would go through memory after every byte, since a store through a char pointer may change
// any member. The string is grown by doubling (its new room zero-filled, no copy at the end)
// and cut to what was finished when the writer goes; a value whose encoding stopped with an
// exception leaves the string as it was.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out), base_(out.size()) {}
  // A string of this value alone gives back room well beyond what it holds (a small value
  // does not keep the first 4 KB).
  ~Writer() {
    out_.resize(base_ + used_);
    if (base_ == 0 && out_.capacity() > 2 * out_.size() + 1024) out_.shrink_to_fit();
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Where the value starts (null before the first room is made).
  char* Begin() const { return data_; }
  // Room for `n` bytes from `p`: `p` itself, or where the string moved it when it grew.
  char* Room(char* p, std::size_t n) {
    if (static_cast<std::size_t>(end_ - p) < n) [[unlikely]] p = Grow(p, n);
    return p;
  }
  std::size_t Offset(const char* p) const { return static_cast<std::size_t>(p - data_); }
  char* At(std::size_t offset) const { return data_ + offset; }
  // The value ends at `p`.
  void Finish(const char* p) { used_ = Offset(p); }

 private:
  [[gnu::noinline]] char* Grow(char* p, std::size_t n) {
    const std::size_t used = Offset(p);
    const auto capacity = static_cast<std::size_t>(end_ - data_);
    const std::size_t larger = std::max({capacity * 2, used + n, std::size_t{4096}});
    out_.resize(base_ + larger);
    data_ = out_.data() + base_;
    end_ = data_ + larger;
    return data_ + used;
  }

  std::string& out_;
  std::size_t base_;      // where this value starts in out_
  std::size_t used_ = 0;  // bytes of the finished value
  char* data_ = nullptr;  // where this value starts, once there is room
  char* end_ = nullptr;   // the end of the room
};

// The shortest msgpack forms, written at `p`, which has room for them; each gives where the
// next byte goes.
inline char* PutByte(char* p, unsigned char b) {
  *p = static_cast<char>(b);
  return p + 1;
}
inline char* PutBigEndian(char* p, std::uint64_t value, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<char>(value >> (8 * (n - 1 - i)));
  return p + n;
}
// The type byte and `n` big-endian bytes of `value`.
inline char* PutTyped(char* p, unsigned char type, std::uint64_t value, int n) {
  return PutBigEndian(PutByte(p, type), value, n);
}
// At most five bytes.
inline char* PutInt32(char* p, std::int32_t d) {
  if (d < -(1 << 5)) {
    if (d < -(1 << 15)) return PutTyped(p, 0xd2, static_cast<std::uint32_t>(d), 4);
    if (d < -(1 << 7)) return PutTyped(p, 0xd1, static_cast<std::uint16_t>(d), 2);
    return PutTyped(p, 0xd0, static_cast<std::uint8_t>(d), 1);
  }
  // A positive or negative fixint.
  if (d < (1 << 7)) return PutByte(p, static_cast<unsigned char>(d));
  if (d < (1 << 8)) return PutTyped(p, 0xcc, static_cast<std::uint32_t>(d), 1);
  if (d < (1 << 16)) return PutTyped(p, 0xcd, static_cast<std::uint32_t>(d), 2);
  return PutTyped(p, 0xce, static_cast<std::uint32_t>(d), 4);
}
// bin, array and ext headers, by the length they announce: at most five, five and six bytes.
inline char* PutBinHeader(char* p, std::uint32_t n) {
  if (n < 256) return PutTyped(p, 0xc4, n, 1);
  if (n < 65536) return PutTyped(p, 0xc5, n, 2);
  return PutTyped(p, 0xc6, n, 4);
}
inline char* PutArrayHeader(char* p, std::uint32_t n) {
  if (n < 16) [[likely]] return PutByte(p, static_cast<unsigned char>(0x90 | n));
  if (n < 65536) return PutTyped(p, 0xdc, n, 2);
  return PutTyped(p, 0xdd, n, 4);
}
inline char* PutExtHeader(char* p, std::uint32_t n, std::int8_t type) {
  switch (n) {
    case 1: p = PutByte(p, 0xd4); break;
    case 2: p = PutByte(p, 0xd5); break;
    case 4: p = PutByte(p, 0xd6); break;
    case 8: p = PutByte(p, 0xd7); break;
    case 16: p = PutByte(p, 0xd8); break;
    default:
      if (n < 256) p = PutTyped(p, 0xc7, n, 1);
      else if (n < 65536) p = PutTyped(p, 0xc8, n, 2);
      else p = PutTyped(p, 0xc9, n, 4);
  }
  return PutByte(p, static_cast<unsigned char>(type));
}

// The UTF-8 of one UTF-16 unit at `p` (of a pair of surrogates when `text[i]` begins one, `i`
// then moved onto the second); gives where the next one goes.
inline unsigned char* PutUtf8Unit(const char16_t* text, std::size_t n, std::size_t& i,
                                  unsigned char* p) {
  std::uint32_t c = text[i];
  if (c < 0x80) {
    *p++ = static_cast<unsigned char>(c);
  } else if (c < 0x800) {
    p[0] = static_cast<unsigned char>(0xc0 | (c >> 6));
    p[1] = static_cast<unsigned char>(0x80 | (c & 0x3f));
    p += 2;
  } else if (c < 0xd800 || c >= 0xe000) {
    p[0] = static_cast<unsigned char>(0xe0 | (c >> 12));
    p[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3f));
    p[2] = static_cast<unsigned char>(0x80 | (c & 0x3f));
    p += 3;
  } else if (c < 0xdc00 && i + 1 < n && text[i + 1] >= 0xdc00 && text[i + 1] < 0xe000) {
    c = 0x10000 + ((c - 0xd800) << 10) + (text[++i] - 0xdc00u);
    p[0] = static_cast<unsigned char>(0xf0 | (c >> 18));
    p[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3f));
    p[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3f));
    p[3] = static_cast<unsigned char>(0x80 | (c & 0x3f));
    p += 4;
  } else {
    p[0] = 0xef;  // U+FFFD
    p[1] = 0xbf;
    p[2] = 0xbd;
    p += 3;
  }
  return p;
}

// Bytes PutUtf8 may write beyond the UTF-8 it gives.
constexpr std::size_t kPutUtf8Slack = 64;

// Writes the UTF-8 of the UTF-16 text at `out`, which has room for three bytes a unit and
// kPutUtf8Slack more (a pair of surrogates takes four bytes for two units, an unpaired one
// becomes U+FFFD); gives the number of bytes written. Eight units that are all ASCII, or all
// three bytes long (U+0800 on, no surrogates), as most Chinese text is, go at once. For
// processors without AVX2; PutUtf8Avx2 does the same faster.
__attribute__((always_inline)) inline std::size_t PutUtf8Sse2(const char16_t* text,
                                                               std::size_t n, char* out) {
  auto* p = reinterpret_cast<unsigned char*>(out);
  std::size_t i = 0;
  while (i < n) {
#if defined(__SSE2__)
    if (n - i >= 8) {
      const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      const __m128i zero = _mm_setzero_si128();
      const __m128i above7f = _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xff80)));
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(above7f, zero)) == 0xffff) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(units, units));
        p += 8;
        i += 8;
        continue;
      }
      const __m128i top = _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xf800)));
      const __m128i notThreeBytes =
          _mm_or_si128(_mm_cmpeq_epi16(top, zero),
                       _mm_cmpeq_epi16(top, _mm_set1_epi16(static_cast<short>(0xd800))));
      if (_mm_movemask_epi8(notThreeBytes) == 0) {
        const __m128i low6 = _mm_set1_epi16(0x3f), mark = _mm_set1_epi16(0x80);
        const __m128i lead = _mm_or_si128(_mm_srli_epi16(units, 12), _mm_set1_epi16(0xe0));
        const __m128i middle = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(units, 6), low6), mark);
        const __m128i last = _mm_or_si128(_mm_and_si128(units, low6), mark);
        // Each unit as a 32-bit word of its three bytes and a zero, the zero overwritten by
        // the next unit's bytes (or left in the slack after the last).
        const __m128i firstTwo = _mm_or_si128(lead, _mm_slli_epi16(middle, 8));
        alignas(16) std::uint32_t words[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(words), _mm_unpacklo_epi16(firstTwo, last));
        _mm_store_si128(reinterpret_cast<__m128i*>(words + 4),
                        _mm_unpackhi_epi16(firstTwo, last));
        for (int k = 0; k < 8; ++k) std::memcpy(p + 3 * k, &words[k], 4);
        p += 24;
        i += 8;
        continue;
      }
    }
#endif
    p = PutUtf8Unit(text, n, i, p);
    ++i;
  }
  return static_cast<std::size_t>(p - reinterpret_cast<unsigned char*>(out));
}

#if defined(__x86_64__) || defined(__i386__)
// For each group of four units, by which of them are ASCII (bits 0-3) and which are below
// U+0800 (bits 4-7): the shuffle that gathers their UTF-8 from four 32-bit words of three bytes
// each (a unit takes three bytes, one less for each of the two bits set).
struct Utf8Gather {
  alignas(16) unsigned char shuffle[256][16];
};

constexpr Utf8Gather MakeUtf8Gather() {
  Utf8Gather g{};
  for (int index = 0; index < 256; ++index) {
    int pos = 0;
    for (int k = 0; k < 4; ++k) {
      const int bytes = 3 - ((index >> k) & 1) - ((index >> (4 + k)) & 1);
      for (int b = 0; b < bytes; ++b) g.shuffle[index][pos++] = static_cast<unsigned char>(4 * k + b);
    }
    for (int rest = pos; rest < 16; ++rest) g.shuffle[index][rest] = 0x80;  // a zero byte
  }
  return g;
}
constexpr Utf8Gather kUtf8Gather = MakeUtf8Gather();

// Stores the UTF-8 of four units whose bytes are in the 32-bit words of `words` at `p`, by
// their index in kUtf8Gather.
__attribute__((target("avx2"))) inline void GatherUtf8(unsigned char* p, __m128i words,
                                                        unsigned index) {
  const auto* shuffle = reinterpret_cast<const __m128i*>(kUtf8Gather.shuffle[index]);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                   _mm_shuffle_epi8(words, _mm_load_si128(shuffle)));
}

// PutUtf8 sixteen units at a time of any mix of ASCII, two- and three-byte units: each unit's
// bytes are made in its own 32-bit lane and gathered with one shuffle per four units, each
// four's place counted from the bits of the units before it. Reads the text in whole vectors,
// up to fifteen units past its end: wide text keeps that many zero units after it
// (VariantStorage::kWidePadding), which come out as one byte each and are taken back. A
// vector holding a surrogate goes unit by unit.
__attribute__((target("avx2,popcnt"), always_inline)) inline std::size_t PutUtf8Avx2(
    const char16_t* text, std::size_t n, char* out) {
  static_assert(VariantStorage::kWidePadding >= 16);
  auto* p = reinterpret_cast<unsigned char*>(out);
  const __m256i zero = _mm256_setzero_si256();
  std::size_t i = 0;
  while (i < n) {
    const std::size_t padding = 16 - std::min<std::size_t>(n - i, 16);
    const __m256i units = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
    const __m256i ascii = _mm256_cmpeq_epi16(
        _mm256_and_si256(units, _mm256_set1_epi16(static_cast<short>(0xff80))), zero);
    if (static_cast<unsigned>(_mm256_movemask_epi8(ascii)) == 0xffffffffu) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                       _mm_packus_epi16(_mm256_castsi256_si128(units),
                                        _mm256_extracti128_si256(units, 1)));
      p += 16 - padding;
      i += 16;
      continue;
    }
    const __m256i top = _mm256_and_si256(units, _mm256_set1_epi16(static_cast<short>(0xf800)));
    if (_mm256_movemask_epi8(
            _mm256_cmpeq_epi16(top, _mm256_set1_epi16(static_cast<short>(0xd800))))) {
      for (const std::size_t end = i + 16 - padding; i < end; ++i) p = PutUtf8Unit(text, n, i, p);
      continue;
    }
    const __m256i low6 = _mm256_set1_epi16(0x3f), mark = _mm256_set1_epi16(0x80);
    const __m256i belowThree = _mm256_cmpeq_epi16(top, zero);  // below U+0800
    const __m256i lead = _mm256_blendv_epi8(
        _mm256_blendv_epi8(
            _mm256_or_si256(_mm256_srli_epi16(units, 12), _mm256_set1_epi16(0xe0)),
            _mm256_or_si256(_mm256_srli_epi16(units, 6), _mm256_set1_epi16(0xc0)), belowThree),
        units, ascii);
    const __m256i last = _mm256_or_si256(_mm256_and_si256(units, low6), mark);
    const __m256i second = _mm256_blendv_epi8(
        _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(units, 6), low6), mark), last,
        belowThree);
    const __m256i firstTwo = _mm256_or_si256(_mm256_and_si256(lead, _mm256_set1_epi16(0xff)),
                                             _mm256_slli_epi16(second, 8));
    // Units 0-3 and 8-11, then 4-7 and 12-15, as 32-bit words of their bytes.
    const __m256i low = _mm256_unpacklo_epi16(firstTwo, last);
    const __m256i high = _mm256_unpackhi_epi16(firstTwo, last);
    // Byte g of `bits` is the kUtf8Gather index of units 4g to 4g+3: the packed masks, ASCII
    // of units 0-7 then below U+0800 of units 0-7 (likewise 8-15 in the upper half), taken
    // four units at a time.
    const auto bits = static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_shuffle_epi32(_mm256_packs_epi16(ascii, belowThree), _MM_SHUFFLE(3, 1, 2, 0))));
    // Bytes of the groups before each: three a unit, less one for each bit.
    GatherUtf8(p, _mm256_castsi256_si128(low), bits & 0xff);
    GatherUtf8(p + 12 - std::popcount(bits & 0xffu), _mm256_castsi256_si128(high),
               (bits >> 8) & 0xff);
    GatherUtf8(p + 24 - std::popcount(bits & 0xffffu), _mm256_extracti128_si256(low, 1),
               (bits >> 16) & 0xff);
    GatherUtf8(p + 36 - std::popcount(bits & 0xffffffu), _mm256_extracti128_si256(high, 1),
               bits >> 24);
    p += 48 - std::popcount(bits) - padding;  // the padding's zero units came last, a byte each
    i += 16;
  }
  return static_cast<std::size_t>(p - reinterpret_cast<unsigned char*>(out));
}

// PutUtf8 sixteen units at a time with AVX-512: each unit's bytes are made in a 32-bit lane of
// its own, as in PutUtf8Avx2, and the bytes that belong to the UTF-8 packed together with one
// compress. Reads the text as PutUtf8Avx2 does.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2,popcnt"), always_inline)) inline
std::size_t PutUtf8Avx512(const char16_t* text, std::size_t n, char* out) {
  static_assert(VariantStorage::kWidePadding >= 16);
  auto* p = reinterpret_cast<unsigned char*>(out);
  std::size_t i = 0;
  while (i < n) {
    const std::size_t padding = 16 - std::min<std::size_t>(n - i, 16);
    const __m256i units = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
    if (_mm256_cmpeq_epi16_mask(
            _mm256_and_si256(units, _mm256_set1_epi16(static_cast<short>(0xf800))),
            _mm256_set1_epi16(static_cast<short>(0xd800)))) {
      for (const std::size_t end = i + 16 - padding; i < end; ++i) p = PutUtf8Unit(text, n, i, p);
      continue;
    }
    const __mmask16 ascii = _mm256_cmplt_epu16_mask(units, _mm256_set1_epi16(0x80));
    const __mmask16 belowThree = _mm256_cmplt_epu16_mask(units, _mm256_set1_epi16(0x800));
    const __m512i c = _mm512_cvtepu16_epi32(units);
    // 1110xxxx 10xxxxxx 10xxxxxx, 110xxxxx 10xxxxxx and 0xxxxxxx in the lane's low bytes.
    const __m512i three = _mm512_or_si512(
        _mm512_or_si512(_mm512_srli_epi32(c, 12), _mm512_set1_epi32(0x8080e0)),
        _mm512_or_si512(_mm512_and_si512(_mm512_slli_epi32(c, 2), _mm512_set1_epi32(0x3f00)),
                        _mm512_and_si512(_mm512_slli_epi32(c, 16), _mm512_set1_epi32(0x3f0000))));
    const __m512i two = _mm512_or_si512(
        _mm512_or_si512(_mm512_srli_epi32(c, 6), _mm512_set1_epi32(0x80c0)),
        _mm512_and_si512(_mm512_slli_epi32(c, 8), _mm512_set1_epi32(0x3f00)));
    const __m512i words =
        _mm512_mask_mov_epi32(_mm512_mask_mov_epi32(three, belowThree, two), ascii, c);
    // Each lane's first byte (also the zero of U+0000) and its bytes that are not zero: the
    // others of a lane that belong to the UTF-8 are 10xxxxxx.
    const std::uint64_t bytes = _mm512_test_epi8_mask(words, words) | 0x1111111111111111u;
    _mm512_storeu_si512(p, _mm512_maskz_compress_epi8(bytes, words));
    p += std::popcount(bytes) - padding;  // the padding's zero units came last, a byte each
    i += 16;
  }
  return static_cast<std::size_t>(p - reinterpret_cast<unsigned char*>(out));
}
#endif

using ArrayBlock = VariantStorage::ArrayBlock;

// An array of one dimension from 0 goes as a msgpack array of its cells.
bool IsList(const ArrayBlock& array) { return array.dimCount == 1 && array.dims[0].Low == 0; }

// A bin of the bytes of narrow text.
char* PutBytes(Writer& out, char* p, const std::string& bytes) {
  if (bytes.size() > kMaxUInt32)
    throw EWireError(QStringLiteral("A text is too long for the wire"));
  p = PutBinHeader(out.Room(p, 5 + bytes.size()), static_cast<std::uint32_t>(bytes.size()));
  std::memcpy(p, bytes.data(), bytes.size());
  return p + bytes.size();
}

// Puts the str header of `size` bytes of UTF-8 written `room` bytes after `start` in front of
// them, moving them down when the header is shorter; gives the end of the text.
char* PutStrHeaderBefore(char* start, std::size_t room, std::size_t size) {
  if (size > kMaxUInt32) throw EWireError(QStringLiteral("A text is too long for the wire"));
  const std::size_t header = StrHeaderSize(size);
  if (header != room) std::memmove(start + header, start + room, size);
  switch (header) {
    case 1: PutByte(start, static_cast<unsigned char>(0xa0 | size)); break;
    case 2: PutTyped(start, 0xd9, size, 1); break;
    case 3: PutTyped(start, 0xda, size, 2); break;
    default: PutTyped(start, 0xdb, size, 4);
  }
  return start + header + size;
}

// Puts the ext 3 header of the payload of a bounded array, which runs from `guess` bytes after
// `headerAt` to `p`, in front of it; gives the end of the array. The header is written after
// the payload, then copied in front of it, the payload moved by as much as the header is longer
// or shorter than the guess.
char* PutExtHeaderBefore(Writer& out, char* p, std::size_t headerAt, std::size_t guess) {
  const std::size_t size = out.Offset(p) - headerAt - guess;
  if (size > kMaxUInt32) throw EWireError(QStringLiteral("An array is too large for the wire"));
  p = out.Room(p, 2 * 6);
  const auto header =
      static_cast<std::size_t>(PutExtHeader(p, static_cast<std::uint32_t>(size), kExtArray) - p);
  char* const at = out.At(headerAt);
  if (header != guess) std::memmove(at + header, at + guess, size + header);
  std::memcpy(at, at + header + size, header);
  return at + header + size;
}

// The encoder once for each set of vector instructions (see VariantEncoder.inc).
namespace baseline {
#define QM_ENCODER_TARGET
__attribute__((always_inline)) inline std::size_t PutUtf8(const char16_t* text, std::size_t n,
                                                          char* out) {
  return PutUtf8Sse2(text, n, out);
}
#include "platform/VariantEncoder.inc"
#undef QM_ENCODER_TARGET
}  // namespace baseline

#if defined(__x86_64__) || defined(__i386__)
namespace avx2 {
#define QM_ENCODER_TARGET __attribute__((target("avx2,popcnt")))
QM_ENCODER_TARGET __attribute__((always_inline)) inline std::size_t PutUtf8(
    const char16_t* text, std::size_t n, char* out) {
  return PutUtf8Avx2(text, n, out);
}
#include "platform/VariantEncoder.inc"
#undef QM_ENCODER_TARGET
}  // namespace avx2

namespace avx512 {
#define QM_ENCODER_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2,popcnt")))
QM_ENCODER_TARGET __attribute__((always_inline)) inline std::size_t PutUtf8(
    const char16_t* text, std::size_t n, char* out) {
  return PutUtf8Avx512(text, n, out);
}
#include "platform/VariantEncoder.inc"
#undef QM_ENCODER_TARGET
}  // namespace avx512
#endif

template <class Encoder>
void EncodeWith(std::string& out, const Variant& value) {
  Encoder(out).Put(value);
}

struct EncoderChoice {
  WireSimd simd;
  void (*encode)(std::string& out, const Variant& value);
};

// The widest instructions the processor and its system offer, at most those QMX_WIRE_SIMD
// names (baseline, avx2 or avx512), so that each conversion can be tested where it can run.
EncoderChoice ChooseEncoder() {
  const char* asked = std::getenv("QMX_WIRE_SIMD");
  const std::string_view cap = asked ? asked : "";
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();  // this may run before the library's own initialisers
  const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  const bool avx512 = avx2 && __builtin_cpu_supports("avx512f") &&
                      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
                      __builtin_cpu_supports("avx512vbmi2");
  if (avx512 && cap != "baseline" && cap != "avx2")
    return {WireSimd::Avx512, &EncodeWith<avx512::Encoder>};
  if (avx2 && cap != "baseline") return {WireSimd::Avx2, &EncodeWith<avx2::Encoder>};
#endif
  return {WireSimd::Baseline, &EncodeWith<baseline::Encoder>};
}

const EncoderChoice& Chosen() {
  static const EncoderChoice choice = ChooseEncoder();
  return choice;
}

// ---- decoding ----

// UTF-16 units that the UTF-8 in `in` makes: one for each byte that begins a sequence, two for
// each that begins a four-byte one. For bytes that are not UTF-8 it is at least what
// DecodeUtf8 writes before it finds that out.
std::size_t Utf16Length(std::string_view in) {
  std::size_t units = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: continuation bytes (0x80-0xbf) are those below -64 as signed
  // bytes, four-byte leads (0xf0-0xff) those from -16 to -1.
  while (in.size() >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.data()));
    const auto continuation = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmplt_epi8(bytes, _mm_set1_epi8(-64))));
    const auto fourLead = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
        _mm_cmpgt_epi8(bytes, _mm_set1_epi8(-17)), _mm_cmplt_epi8(bytes, _mm_setzero_si128()))));
    units += 16 - static_cast<std::size_t>(std::popcount(continuation)) +
             static_cast<std::size_t>(std::popcount(fourLead));
    in.remove_prefix(16);
  }
#endif
  for (const char b : in) {
    const auto c = static_cast<unsigned char>(b);
    units += (c & 0xc0) != 0x80;
    units += c >= 0xf0;
  }
  return units;
}

// Strict UTF-8 into UTF-16 at `out`, which has room for Utf16Length units: no overlong forms,
// no surrogates, nothing beyond U+10FFFF, no sequence cut short. Gives the units written, or
// npos for anything that is not UTF-8. A leading U+FEFF is part of the text.
std::size_t DecodeUtf8(std::string_view in, char16_t* out) {
  constexpr std::size_t kInvalid = std::string_view::npos;
  char16_t* o = out;
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const unsigned char* const end = p + in.size();
  const auto continuation = [](unsigned char b) { return (b & 0xc0) == 0x80; };
  while (p < end) {
    const unsigned c = *p;
    if (c < 0x80) {
#if defined(__SSE2__)
      // Sixteen ASCII bytes at once.
      if (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (_mm_movemask_epi8(bytes) == 0) {
          const __m128i zero = _mm_setzero_si128();
          _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(bytes, zero));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(bytes, zero));
          o += 16;
          p += 16;
          continue;
        }
      }
#endif
      *o++ = static_cast<char16_t>(c);
      ++p;
    } else if (c < 0xc2) {
      return kInvalid;  // a continuation byte, or the lead of an overlong two-byte form
    } else if (c < 0xe0) {
      if (end - p < 2 || !continuation(p[1])) return kInvalid;
      *o++ = static_cast<char16_t>(((c & 0x1f) << 6) | (p[1] & 0x3f));
      p += 2;
    } else if (c < 0xf0) {
      if (end - p < 3 || !continuation(p[1]) || !continuation(p[2])) return kInvalid;
      if ((c == 0xe0 && p[1] < 0xa0) || (c == 0xed && p[1] >= 0xa0)) return kInvalid;
      *o++ = static_cast<char16_t>(((c & 0x0f) << 12) | ((p[1] & 0x3f) << 6) | (p[2] & 0x3f));
      p += 3;
    } else if (c < 0xf5) {
      if (end - p < 4 || !continuation(p[1]) || !continuation(p[2]) || !continuation(p[3]))
        return kInvalid;
      if ((c == 0xf0 && p[1] < 0x90) || (c == 0xf4 && p[1] >= 0x90)) return kInvalid;
      const std::uint32_t code = ((c & 0x07) << 18) | ((p[1] & 0x3fu) << 12) |
                                 ((p[2] & 0x3fu) << 6) | (p[3] & 0x3fu);
      *o++ = static_cast<char16_t>(0xd800 + ((code - 0x10000) >> 10));
      *o++ = static_cast<char16_t>(0xdc00 + ((code - 0x10000) & 0x3ff));
      p += 4;
    } else {
      return kInvalid;
    }
  }
  return static_cast<std::size_t>(o - out);
}

// Recursive reader of one complete buffer (or the payload of an ext 3 inside it).
class Decoder {
 public:
  Decoder(std::string_view bytes, const WireLimits& limits, std::size_t base,
          std::size_t& values)
      : bytes_(bytes), limits_(limits), base_(base), values_(values) {}

  Variant Value(int depth);
  bool AtEnd() const { return pos_ == bytes_.size(); }
  std::size_t Offset() const { return base_ + pos_; }

 private:
  Header Next();
  std::string_view Payload(const Header& h);
  void CheckCells(std::uint64_t count, std::size_t at, int depth) const;
  Variant Integer(const Header& h) const;
  Variant Text(std::string_view utf8, std::size_t at) const;
  Variant ArrayFrom0(const Header& h, std::size_t at, int depth);
  // An array of these bounds whose cells are the next `count` values, at `depth`.
  Variant Cells(std::span<const ArrayBound> bounds, std::int32_t count, int depth);
  Variant Ext(const Header& h, std::size_t at, int depth);
  Variant BoundedArray(std::string_view payload, std::size_t base, int depth);
  // The bounds of an ext 3 array: one or two dimensions.
  struct BoundList {
    ArrayBound dims[2];
    std::size_t count = 0;
    std::span<const ArrayBound> All() const { return {dims, count}; }
  };
  BoundList Bounds(std::size_t at);
  std::uint64_t ArrayHeader(const QString& what);
  int BoundValue();

  std::string_view bytes_;
  const WireLimits& limits_;
  std::size_t base_;  // offset of bytes_ in the whole frame, for messages
  std::size_t pos_ = 0;
  std::size_t& values_;
};

// Filled in place rather than through an optional, whose copy into the caller's value the
// processor cannot take from the stores that just wrote it.
Header Decoder::Next() {
  Header h;
  if (!ReadHeaderInto(bytes_, pos_, h))
    Fail(Offset(), QStringLiteral("the data ends inside a value"));
  CheckClaims(h, Offset(), limits_);
  pos_ += h.size;
  return h;
}

// The claimed length is checked against what is left before anything is copied.
std::string_view Decoder::Payload(const Header& h) {
  const std::size_t left = bytes_.size() - pos_;
  if (h.length > left)
    Fail(Offset(),
         QStringLiteral("a payload claims %1 bytes but %2 remain").arg(h.length).arg(left));
  const std::string_view payload = bytes_.substr(pos_, static_cast<std::size_t>(h.length));
  pos_ += payload.size();
  return payload;
}

// Every cell takes at least one byte, so a count beyond the bytes left is refused before the
// cells are allocated.
void Decoder::CheckCells(std::uint64_t count, std::size_t at, int depth) const {
  if (depth + 1 > DepthLimit(limits_))
    Fail(at, QStringLiteral("arrays nested deeper than %1").arg(DepthLimit(limits_)));
  if (count > limits_.MaxArrayLength || count > std::numeric_limits<int>::max())
    Fail(at, QStringLiteral("%1 cells exceed the limit of %2")
                 .arg(count).arg(limits_.MaxArrayLength));
  if (count > bytes_.size() - pos_)
    Fail(at, QStringLiteral("an array claims %1 cells but %2 bytes remain")
                 .arg(count).arg(bytes_.size() - pos_));
}

Variant Decoder::Value(int depth) {
  const std::size_t at = Offset();
  if (++values_ > limits_.MaxValues)
    Fail(at, QStringLiteral("more than %1 values").arg(limits_.MaxValues));
  const Header h = Next();
  switch (h.tag) {
    case Tag::Nil: return Variant::Null();
    case Tag::False: return Variant(false);
    case Tag::True: return Variant(true);
    case Tag::UInt:
    case Tag::Int: return Integer(h);
    case Tag::Float32: {
      const float value = std::bit_cast<float>(static_cast<std::uint32_t>(h.bits));
      return Variant(static_cast<double>(value));
    }
    case Tag::Float64: return Variant(std::bit_cast<double>(h.bits));
    case Tag::Str: return Text(Payload(h), at);
    case Tag::Bin: return Variant::Narrow(std::string(Payload(h)));
    case Tag::Ext: return Ext(h, at, depth);
    case Tag::Array: return ArrayFrom0(h, at, depth);
    case Tag::Map:
    case Tag::Reserved: break;
  }
  Fail(at, QStringLiteral("a map is not a Variant"));
}

// An int beyond 32 bits has no Integer to go to; it becomes a Double, keeping its magnitude.
Variant Decoder::Integer(const Header& h) const {
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  if (h.tag == Tag::UInt) {
    if (h.bits <= static_cast<std::uint64_t>(kMax)) return Variant(static_cast<int>(h.bits));
    return Variant(static_cast<double>(h.bits));
  }
  const auto value = static_cast<std::int64_t>(h.bits);
  if (value >= kMin && value <= kMax) return Variant(static_cast<int>(value));
  return Variant(static_cast<double>(value));
}

Variant Decoder::Text(std::string_view utf8, std::size_t at) const {
  bool valid = true;
  Variant text = Variant::WideFilled(Utf16Length(utf8), [&](char16_t* out) {
    const std::size_t units = DecodeUtf8(utf8, out);
    valid = units != std::string_view::npos;
    return valid ? units : 0;
  });
  if (!valid) Fail(at, QStringLiteral("a str is not valid UTF-8"));
  return text;
}

Variant Decoder::ArrayFrom0(const Header& h, std::size_t at, int depth) {
  CheckCells(h.length, at, depth);
  const auto count = static_cast<std::int32_t>(h.length);
  const ArrayBound bounds[1] = {{0, count - 1}};
  return Cells(bounds, count, depth);
}

// Each cell decoded straight into its place in the new array; the cells after a malformed
// one are still Empty, so the array is freed whole when decoding stops.
Variant Decoder::Cells(std::span<const ArrayBound> bounds, std::int32_t count, int depth) {
  Variant array = VariantStorage::NewArray(bounds, count);
  Variant* cells = VariantStorage::Array(array).Cells();
  for (std::int32_t i = 0; i < count; ++i) VariantStorage::Place(cells[i], Value(depth + 1));
  return array;
}

Variant Decoder::Ext(const Header& h, std::size_t at, int depth) {
  const std::string_view payload = Payload(h);
  switch (h.extType) {
    case kExtEmpty:
      if (!payload.empty()) Fail(at, QStringLiteral("ext 1 (Empty) carries a payload"));
      return Variant();
    case kExtDate: {
      if (payload.size() != 8) Fail(at, QStringLiteral("ext 2 (Date) is not 8 bytes long"));
      const auto* p = reinterpret_cast<const unsigned char*>(payload.data());
      return Variant::FromDate(std::bit_cast<double>(ReadBigEndian(p, 8)));
    }
    case kExtArray: return BoundedArray(payload, Offset() - payload.size(), depth);
    default: Fail(at, QStringLiteral("unknown ext type %1").arg(int{h.extType}));
  }
}

Variant Decoder::BoundedArray(std::string_view payload, std::size_t base, int depth) {
  Decoder inner(payload, limits_, base, values_);
  if (inner.ArrayHeader(QStringLiteral("ext 3 payload")) != 3)
    Fail(base, QStringLiteral("ext 3 payload is not [low bounds, high bounds, cells]"));
  const BoundList list = inner.Bounds(base);
  const std::span<const ArrayBound> bounds = list.All();
  std::uint64_t count = 1;
  for (const ArrayBound& b : bounds) count *= static_cast<std::uint64_t>(b.Count());
  const std::size_t cellsAt = inner.Offset();
  if (inner.ArrayHeader(QStringLiteral("ext 3 cells")) != count)
    Fail(cellsAt, QStringLiteral("ext 3 bounds hold %1 cells, a different number follows")
                      .arg(count));
  inner.CheckCells(count, cellsAt, depth);
  Variant array = inner.Cells(bounds, static_cast<std::int32_t>(count), depth);
  if (!inner.AtEnd()) Fail(inner.Offset(), QStringLiteral("bytes after the cells of ext 3"));
  return array;
}

Decoder::BoundList Decoder::Bounds(std::size_t at) {
  const std::uint64_t dims = ArrayHeader(QStringLiteral("low bounds"));
  if (dims < 1 || dims > 2) Fail(at, QStringLiteral("ext 3 has %1 dimensions").arg(dims));
  BoundList list;
  list.count = static_cast<std::size_t>(dims);
  const std::span<ArrayBound> bounds(list.dims, list.count);
  for (ArrayBound& b : bounds) b.Low = BoundValue();
  if (ArrayHeader(QStringLiteral("high bounds")) != dims)
    Fail(at, QStringLiteral("ext 3 has not as many high bounds as low bounds"));
  for (ArrayBound& b : bounds) {
    b.High = BoundValue();
    const std::int64_t cells = std::int64_t{b.High} - b.Low + 1;
    if (cells < 0 || static_cast<std::uint64_t>(cells) > limits_.MaxArrayLength)
      Fail(at, QStringLiteral("ext 3 bounds %1..%2 are not allowed").arg(b.Low).arg(b.High));
  }
  return list;
}

std::uint64_t Decoder::ArrayHeader(const QString& what) {
  const std::size_t at = Offset();
  const Header h = Next();
  if (h.tag != Tag::Array) Fail(at, QStringLiteral("%1 is not an array").arg(what));
  return h.length;
}

int Decoder::BoundValue() {
  const std::size_t at = Offset();
  const Header h = Next();
  const Variant value = h.tag == Tag::UInt || h.tag == Tag::Int ? Integer(h) : Variant();
  if (value.Type() != VarType::Integer)
    Fail(at, QStringLiteral("an array bound is not a 32-bit integer"));
  return value.ToInt();
}

// Counts down the items still expected by each open container; true when the value is whole.
bool CompleteItem(std::vector<std::uint64_t>& open) {
  while (!open.empty()) {
    if (--open.back() > 0) return false;
    open.pop_back();
  }
  return true;
}

}  // namespace

std::string EncodeVariant(const Variant& value) {
  std::string out;
  AppendVariant(out, value);
  return out;
}

void AppendVariant(std::string& out, const Variant& value) { Chosen().encode(out, value); }

WireSimd EncoderSimd() { return Chosen().simd; }

Variant DecodeVariant(std::string_view bytes, const WireLimits& limits) {
  if (bytes.size() > limits.MaxFrameBytes)
    Fail(0, QStringLiteral("%1 bytes exceed the frame limit of %2")
                .arg(bytes.size()).arg(limits.MaxFrameBytes));
  std::size_t values = 0;
  Decoder decoder(bytes, limits, 0, values);
  Variant value = decoder.Value(0);
  if (!decoder.AtEnd()) Fail(decoder.Offset(), QStringLiteral("bytes after the value"));
  return value;
}

std::optional<std::size_t> MeasureMsgpack(std::string_view bytes, const WireLimits& limits) {
  std::vector<std::uint64_t> open;  // items still expected by each open container
  std::size_t pos = 0;
  std::size_t values = 0;
  for (;;) {
    const std::optional<Header> h = ReadHeader(bytes, pos);
    if (!h) {
      if (bytes.size() >= limits.MaxFrameBytes)
        Fail(pos, QStringLiteral("the value is larger than %1 bytes").arg(limits.MaxFrameBytes));
      return std::nullopt;
    }
    CheckClaims(*h, pos, limits);
    if (++values > limits.MaxValues)
      Fail(pos, QStringLiteral("more than %1 values").arg(limits.MaxValues));
    if (IsContainer(h->tag) && static_cast<int>(open.size()) + 1 > DepthLimit(limits))
      Fail(pos, QStringLiteral("containers nested deeper than %1").arg(DepthLimit(limits)));
    const std::uint64_t end = pos + h->size + (HasPayload(h->tag) ? h->length : 0);
    if (end > limits.MaxFrameBytes)
      Fail(pos, QStringLiteral("the value is larger than %1 bytes").arg(limits.MaxFrameBytes));
    if (end > bytes.size()) return std::nullopt;
    pos = static_cast<std::size_t>(end);
    if (IsContainer(h->tag) && h->length > 0)
      open.push_back(h->tag == Tag::Map ? 2 * h->length : h->length);
    else if (CompleteItem(open))
      return pos;
  }
}

std::optional<std::string_view> MsgpackArrayElement(std::string_view bytes, std::size_t index,
                                                    const WireLimits& limits) {
  const std::optional<Header> h = ReadHeader(bytes, 0);
  if (!h || h->tag != Tag::Array || index >= h->length) return std::nullopt;
  bytes.remove_prefix(h->size);
  for (std::size_t i = 0;; ++i) {
    const std::optional<std::size_t> size = MeasureMsgpack(bytes, limits);
    if (!size) return std::nullopt;
    if (i == index) return bytes.substr(0, *size);
    bytes.remove_prefix(*size);
  }
}

std::optional<DecodedVariant> TryDecodeVariant(std::string_view bytes,
                                               const WireLimits& limits) {
  const std::optional<std::size_t> used = MeasureMsgpack(bytes, limits);
  if (!used) return std::nullopt;
  return DecodedVariant{DecodeVariant(bytes.substr(0, *used), limits), *used};
}

}  // namespace qm
