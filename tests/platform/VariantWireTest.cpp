/*
 * Tests the binary wire format for Variant values, which is built on msgpack. It covers round
 * trips of every kind, fixed bytes for small values, forms that other writers produce, typed
 * errors for malformed or oversized input, caller-set limits, and a stream reader that takes one
 * value from the front of a buffer. It also checks agreement with msgpack-cxx, Qt's UTF-8
 * converters and a Python msgpack client. DecodeVariant takes a whole buffer and throws EWireError
 * on anything wrong. TryDecodeVariant returns nothing while bytes are missing, throws when no
 * further bytes could make a value, and otherwise returns the value with the count of bytes it
 * used.
 */
#include "platform/VariantWire.h"

#include "platform/Automation.h"

#include <gtest/gtest.h>

#include <msgpack.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace qm {
namespace {

// Reads pairs of hex digits and skips spaces. The extra increment steps over each pair's second
// digit, so a pair must never be split by a space.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); ++i) {
    if (hex[i] == ' ') continue;
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    ++i;
  }
  return bytes;
}

// Writes lowercase pairs separated by single spaces, the form the hex tables use, so encoder
// output compares as text.
std::string ToHex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    if (!hex.empty()) hex.push_back(' ');
    hex.push_back(digits[static_cast<unsigned char>(c) >> 4]);
    hex.push_back(digits[static_cast<unsigned char>(c) & 0x0f]);
  }
  return hex;
}

// Used in failure messages: type name and text, or the type name alone when the value has no text
// form, such as an array.
std::string Describe(const Variant& v) {
  try {
    return std::string(VarTypeName(v.Type())) + " " + VarToStr(v).toStdString();
  } catch (const Exception&) {
    return VarTypeName(v.Type());
  }
}

// Compares with SameAs rather than VarEquals, which treats 2 and 2.0, or true and -1, as equal and
// would hide a change of kind.
#define EXPECT_SAME(actual, expected) \
  EXPECT_TRUE((actual).SameAs(expected)) << Describe(actual) << " vs " << Describe(expected)

// Arrays of arrays `levels` deep, each level an array from 1 (ext 3) holding the next.
Variant NestedFrom1(int levels) {
  Variant inner = 42;
  // Each pass makes the current value cell 1 of a new one-cell array, so levels arrays surround
  // the integer 42; with 0 levels the result is the integer alone.
  for (int i = 0; i < levels; ++i) {
    Variant outer = VarArrayCreate(1, 1);
    outer[1] = inner;
    inner = outer;
  }
  return inner;
}

Variant Grid(int rowLow, int rowHigh, int colLow, int colHigh) {
  Variant grid = Variant::Array({{rowLow, rowHigh}, {colLow, colHigh}});
  // Fills the cells in row-major order with distinct values, starting at -5 and rising by 10, so a
  // transposed or shifted decode shows.
  for (int i = 0; i < grid.CellCount(); ++i) grid.Cell(i) = i * 10 - 5;
  return grid;
}

// A job package in the shape the job forms send: arrays from 1 inside an array from 0.
Variant JobPackage() {
  Variant env = VarArrayCreate(1, 4);
  env[1] = "EXGR05";
  env[2] = 14;
  env[3] = Variant::FromDate(45351.5);
  env[4] = Variant::Narrow("\xd6\xd0\xce\xc4");
  Variant captions = VarArrayCreate(1, 2);
  captions[1] = VarArrayOf({"来源产品线", "cbo01"});
  captions[2] = VarArrayOf({"打印日期", "edPrintDate"});
  Variant values = VarArrayCreate(1, 2);
  values[1] = VarArrayOf({"3", "3.全部"});
  values[2] = "20240229";
  Variant grid = Variant::Array({{0, 1}, {1, 2}});
  grid.At(0, 1) = true;
  grid.At(0, 2) = Variant::Null();
  grid.At(1, 2) = 2.5;
  // Mixes wide and narrow text, a date, Null, an integer, an integral double, and a grid cell at
  // (1, 1) left Empty.
  return VarArrayOf({env, captions, values, grid, -7, 1.0});
}

struct RoundTripRow {
  const char* name;
  Variant value;
};

TEST(VariantWireTest, EveryKindSurvivesARoundTrip) {
  // Arrays of each shape as cells: a grid with negative row bounds, empty arrays from 1 and from
  // 0, an Empty cell, and a five-level nest.
  Variant nestedCells = VarArrayCreate(1, 3);
  nestedCells[1] = Grid(-1, 0, 5, 7);
  nestedCells[2] = VarArrayOf({VarArrayCreate(1, 0), VarArrayOf({}), Variant()});
  nestedCells[3] = NestedFrom1(5);
  // 70000 cells is more than a 16-bit msgpack array length can count.
  Variant hugeArray = VarArrayCreate(0, 69999);
  for (int i = 0; i < hugeArray.CellCount(); ++i) hugeArray.Cell(i) = i;
  const std::vector<RoundTripRow> rows = {
      {"empty", Variant()},
      {"null", Variant::Null()},
      {"zero", 0},
      {"negative integer", -123456},
      {"largest integer", std::numeric_limits<int>::max()},
      {"smallest integer", std::numeric_limits<int>::min()},
      {"integral double stays double", 3.0},
      {"large double", 1e300},
      {"large negative double", -9007199254740993.0},
      {"nan", std::numeric_limits<double>::quiet_NaN()},
      {"infinity", -std::numeric_limits<double>::infinity()},
      {"date with time", Variant::FromDate(45351.75)},
      {"date before 1899-12-30", Variant::FromDate(-700.25)},
      {"true", true},
      {"false", false},
      {"wide chinese", "来源产品线 3.全部"},
      {"wide empty", ""},
      {"wide with bom and nul", Variant(std::u16string(u"\uFEFFa\0b", 4))},
      {"wide beyond 64 KiB", Variant(std::u16string(70000, u'中'))},
      {"narrow gb2312", Variant::Narrow("\xd6\xd0\xce\xc4")},
      {"narrow with nul and ff", Variant::Narrow(std::string("a\0\xff", 3))},
      {"narrow empty", Variant::Narrow("")},
      {"array from 0", VarArrayOf({1, "two", 3.5})},
      {"empty array from 0", VarArrayOf({})},
      {"array from 1", VarArrayOf({1, 2})},
      {"empty array from 1", VarArrayCreate(1, 0)},
      {"negative bounds", VarArrayCreate(-3, -1)},
      {"two dimensions", Grid(1, 3, 0, 1)},
      {"two dimensions without rows", Variant::Array({{0, -1}, {1, 4}})},
      {"cells holding arrays", nestedCells},
      {"nested 60 deep", NestedFrom1(60)},
      {"70000 cells", hugeArray},
      {"job package", JobPackage()},
  };
  for (const RoundTripRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string bytes = EncodeVariant(row.value);
    EXPECT_SAME(DecodeVariant(bytes), row.value);
  }
}

struct BytesRow {
  const char* name;
  Variant value;
  const char* hex;
};

// These bytes are the format; a change here breaks every stored job and every outside client.
TEST(VariantWireTest, SmallValuesHaveFixedBytes) {
  Variant from1 = VarArrayCreate(1, 2);
  from1[1] = 7;
  from1[2] = 8;
  Variant grid = Variant::Array({{0, 0}, {0, 1}});
  grid.At(0, 0) = true;
  grid.At(0, 1) = false;
  const std::vector<BytesRow> rows = {
      {"null", Variant::Null(), "c0"},
      {"empty", Variant(), "c7 00 01"},
      {"small integer", 1, "01"},
      {"minus one", -1, "ff"},
      {"integer 300", 300, "cd 01 2c"},
      {"integer -200", -200, "d1 ff 38"},
      {"double 2", 2.0, "cb 40 00 00 00 00 00 00 00"},
      {"true", true, "c3"},
      {"false", false, "c2"},
      {"date 1.5", Variant::FromDate(1.5), "d7 02 3f f8 00 00 00 00 00 00"},
      {"wide text", "中", "a3 e4 b8 ad"},
      {"narrow text", Variant::Narrow("\xd6\xd0"), "c4 02 d6 d0"},
      {"array from 0", VarArrayOf({1, "a"}), "92 01 a1 61"},
      {"empty array", VarArrayOf({}), "90"},
      {"array from 1", from1, "d7 03 93 91 01 91 02 92 07 08"},
      {"two dimensions", grid, "c7 0a 03 93 92 00 00 92 00 01 92 c3 c2"},
  };
  // Checked in both directions: the encoder must give exactly these bytes, and decoding them must
  // give back the value.
  for (const BytesRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ToHex(EncodeVariant(row.value)), row.hex);
    EXPECT_SAME(DecodeVariant(FromHex(row.hex)), row.value);
  }
}

TEST(VariantWireTest, ReadsWhatOtherWritersProduce) {
  // Forms this encoder never writes but another msgpack writer may. Integers outside the 32-bit
  // range become doubles, while a wider form holding a 32-bit value stays an integer. A float32
  // widens to double, and a date or an array may arrive in a longer ext form, including ext 3 for
  // an array from 0.
  const std::vector<BytesRow> rows = {
      {"uint64 beyond 32 bits becomes double", 4294967296.0, "cf 00 00 00 01 00 00 00 00"},
      {"uint32 above int max becomes double", 2147483648.0, "ce 80 00 00 00"},
      {"int64 within 32 bits stays integer", std::numeric_limits<int>::min(),
       "d3 ff ff ff ff 80 00 00 00"},
      {"int64 below int min becomes double", -2147483649.0, "d3 ff ff ff ff 7f ff ff ff"},
      {"uint16 stays integer", 65535, "cd ff ff"},
      {"float32 becomes double", 1.5, "ca 3f c0 00 00"},
      {"str8 form", "a", "d9 01 61"},
      {"date in ext8 form", Variant::FromDate(1.5), "c7 08 02 3f f8 00 00 00 00 00 00"},
      {"ext 3 from 0", VarArrayOf({7}), "c7 07 03 93 91 00 91 00 91 07"},
  };
  for (const BytesRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_SAME(DecodeVariant(FromHex(row.hex)), row.value);
  }
}

// How TryDecodeVariant must treat a buffer that DecodeVariant refuses. Incomplete returns nothing
// because more bytes could complete it. Malformed throws because no continuation could. Prefix
// decodes a whole value from the front.
enum class Streamed { Incomplete, Malformed, Prefix };

struct BadRow {
  const char* name;
  std::string bytes;
  Streamed streamed;  // what the stream reader makes of the same bytes
};

std::string Repeat(const char* hex, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += FromHex(hex);
  return out;
}

TEST(VariantWireTest, RefusesMalformedInputWithTypedError) {
  // Truncated input is only incomplete to the stream reader. A declared length of 4 GiB or 4 Gi
  // cells is refused up front rather than awaited, and so is nesting past the depth limit. Ext 3
  // rows must have one or two dimensions, integer bounds with the high bound not below the low, a
  // cell count matching the bounds, and nothing after the cells.
  const std::vector<BadRow> rows = {
      {"nothing", "", Streamed::Incomplete},
      {"truncated integer", FromHex("cd 01"), Streamed::Incomplete},
      {"truncated text", FromHex("a3 61 62"), Streamed::Incomplete},
      {"truncated array", FromHex("92 01"), Streamed::Incomplete},
      {"more cells than bytes", FromHex("dc 10 00 01"), Streamed::Incomplete},
      {"empty with payload", FromHex("d4 01 00"), Streamed::Malformed},
      {"date of 4 bytes", FromHex("d6 02 00 00 00 00"), Streamed::Malformed},
      {"unknown ext type", FromHex("d4 07 00"), Streamed::Malformed},
      {"reserved byte", FromHex("c1"), Streamed::Malformed},
      {"map", FromHex("81 01 02"), Streamed::Malformed},
      {"empty map", FromHex("80"), Streamed::Malformed},
      {"trailing garbage", FromHex("01 02"), Streamed::Prefix},
      {"text not utf-8", FromHex("a2 c3 28"), Streamed::Malformed},
      {"str claiming 4 GiB", FromHex("db ff ff ff ff 61"), Streamed::Malformed},
      {"bin claiming 4 GiB", FromHex("c6 ff ff ff ff"), Streamed::Malformed},
      {"ext claiming 4 GiB", FromHex("c9 ff ff ff ff 03"), Streamed::Malformed},
      {"array claiming 4 Gi cells", FromHex("dd ff ff ff ff 01"), Streamed::Malformed},
      {"nested 10,000 deep", Repeat("91", 10000) + FromHex("01"), Streamed::Malformed},
      {"ext 3 nested 65 deep", EncodeVariant(NestedFrom1(65)), Streamed::Malformed},
      {"ext 3 bounds hold 3 cells, 2 follow", FromHex("d7 03 93 91 01 91 03 92 01 02"),
       Streamed::Malformed},
      {"ext 3 bounds hold 1 cell, 2 follow", FromHex("d7 03 93 91 01 91 01 92 01 02"),
       Streamed::Malformed},
      {"ext 3 with three dimensions", FromHex("c7 0b 03 93 93 00 00 00 93 00 00 00 91 01"),
       Streamed::Malformed},
      {"ext 3 without dimensions", FromHex("d6 03 93 90 90 90"), Streamed::Malformed},
      {"ext 3 high below low", FromHex("c7 06 03 93 91 05 91 02 90"), Streamed::Malformed},
      {"ext 3 bounds spanning 4 Gi cells",
       FromHex("c7 0e 03 93 91 d2 80 00 00 00 91 d2 7f ff ff ff 90"), Streamed::Malformed},
      {"ext 3 bound not an integer", FromHex("d7 03 93 91 a1 61 91 01 91 07"),
       Streamed::Malformed},
      {"ext 3 payload not an array", FromHex("d4 03 01"), Streamed::Malformed},
      {"ext 3 bytes after the cells", FromHex("d7 03 93 91 01 91 01 91 07 00"),
       Streamed::Malformed},
  };
  for (const BadRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_THROW(DecodeVariant(row.bytes), EWireError);
    switch (row.streamed) {
      case Streamed::Incomplete: EXPECT_FALSE(TryDecodeVariant(row.bytes)); break;
      case Streamed::Malformed: EXPECT_THROW(TryDecodeVariant(row.bytes), EWireError); break;
      // Only the first byte forms a value, and the second is left for the next read.
      case Streamed::Prefix: EXPECT_EQ(TryDecodeVariant(row.bytes)->Used, 1u); break;
    }
  }
}

TEST(VariantWireTest, ErrorNamesTheOffendingByte) {
  try {
    // The reported offset counts from zero at the start of the buffer, so the reserved byte, the
    // third, is byte 2.
    DecodeVariant(FromHex("92 01 c1"));
    FAIL() << "reserved byte accepted";
  } catch (const EWireError& e) {
    EXPECT_EQ(e.Message(), "Malformed variant data at byte 2: reserved type byte 0xc1");
    EXPECT_STREQ(e.ClassName(), "EWireError");
  }
}

TEST(VariantWireTest, LimitsAreThoseOfTheCaller) {
  // Each WireLimits field is narrowed alone after resetting to defaults, so each throw comes from
  // one limit. MeasureMsgpack applies the same limits as DecodeVariant.
  const std::string twentyCells = EncodeVariant(VarArrayOf(VariantList(20, Variant(1))));
  const std::string longText = EncodeVariant(Variant(std::u16string(100, u'x')));
  WireLimits small;
  small.MaxArrayLength = 10;
  EXPECT_THROW(DecodeVariant(twentyCells, small), EWireError);
  EXPECT_THROW(MeasureMsgpack(twentyCells, small), EWireError);
  small = {};
  // The array itself counts as a value, so twenty cells need MaxValues of 21.
  small.MaxValues = 20;
  EXPECT_THROW(DecodeVariant(twentyCells, small), EWireError);
  small.MaxValues = 21;
  EXPECT_NO_THROW(DecodeVariant(twentyCells, small));
  small = {};
  // 100 ASCII units make 100 text bytes, one over the limit.
  small.MaxTextBytes = 99;
  EXPECT_THROW(DecodeVariant(longText, small), EWireError);
  small = {};
  small.MaxFrameBytes = 50;
  EXPECT_THROW(DecodeVariant(longText, small), EWireError);
  // The stream reader gives up on a value that cannot fit instead of waiting for more bytes.
  EXPECT_THROW(TryDecodeVariant(longText.substr(0, 10), small), EWireError);
  small = {};
  // MaxDepth counts array levels: three nested arrays pass and a fourth is refused.
  small.MaxDepth = 3;
  EXPECT_NO_THROW(DecodeVariant(EncodeVariant(NestedFrom1(3)), small));
  EXPECT_THROW(DecodeVariant(EncodeVariant(NestedFrom1(4)), small), EWireError);
}

TEST(VariantWireTest, StreamReaderWaitsForTheWholeValueAndLeavesTheRest) {
  // Every proper prefix of the first value must read as incomplete, including the empty one.
  const std::string first = EncodeVariant(JobPackage());
  const std::string second = EncodeVariant(VarArrayOf({1, "二"}));
  for (std::size_t n = 0; n < first.size(); ++n)
    ASSERT_FALSE(TryDecodeVariant(std::string_view(first).substr(0, n))) << n << " bytes";
  // Two whole values followed by the start of a third. Each read returns one value, and Used marks
  // where the next begins.
  const std::string stream = first + second + second.substr(0, 3);
  const std::optional<DecodedVariant> a = TryDecodeVariant(stream);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Used, first.size());
  EXPECT_SAME(a->Value, JobPackage());
  const std::string_view rest = std::string_view(stream).substr(a->Used);
  const std::optional<DecodedVariant> b = TryDecodeVariant(rest);
  ASSERT_TRUE(b);
  EXPECT_SAME(b->Value, VarArrayOf({1, "二"}));
  EXPECT_FALSE(TryDecodeVariant(rest.substr(b->Used)));
  // Unlike DecodeVariant, MeasureMsgpack accepts a map, and it stops before the final byte.
  EXPECT_EQ(MeasureMsgpack(FromHex("82 01 02 03 92 04 05 ff")), 7u);  // maps are measured too
}

// A Dispatch that does nothing, made only to be placed inside a Variant.
class InertObject final : public Dispatch {
 public:
  Variant Invoke(const QString&, InvokeKind, VariantList&) override { return {}; }
};

TEST(VariantWireTest, DispatchCannotCrossTheWire) {
  // Encoding refuses a Dispatch both as the value itself and as a cell of an array from 1.
  const Variant object(std::make_shared<InertObject>());
  Variant holder = VarArrayCreate(1, 2);
  holder[2] = object;
  for (const Variant& value : {object, holder}) {
    try {
      EncodeVariant(value);
      ADD_FAILURE() << "a Dispatch was encoded";
    } catch (const EWireError& e) {
      EXPECT_EQ(e.Message(), "A Dispatch (automation object) cannot be sent over the wire");
    }
  }
  // What a caller framed before the value stays as it was, with nothing of the value after it.
  std::string framed = EncodeVariant(Variant(7));
  const std::string before = framed;
  EXPECT_THROW(AppendVariant(framed, holder), EWireError);
  EXPECT_EQ(framed, before);
}

// msgpack-cxx's own bytes for the header forms at each boundary of their lengths and values: the
// wire writes the shortest form, as any msgpack writer does.
TEST(VariantWireTest, HeadersAreThoseOfAReferenceWriter) {
  // Returns the bytes msgpack-cxx's packer writes for whatever the callback packs.
  const auto reference = [](auto pack) {
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> packer(buffer);
    pack(packer);
    return std::string(buffer.data(), buffer.size());
  };
  // Values on each side of every boundary where msgpack's shortest integer form changes.
  for (const int value : {std::numeric_limits<int>::min(), -32769, -32768, -129, -128, -33, -32,
                          -1, 0, 127, 128, 255, 256, 65535, 65536,
                          std::numeric_limits<int>::max()}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(ToHex(EncodeVariant(value)),
              ToHex(reference([&](auto& p) { p.pack_int32(value); })));
  }
  // Lengths on each side of every change in msgpack's str, bin and array header forms.
  for (const std::size_t length : {0, 31, 32, 255, 256, 65535, 65536}) {
    SCOPED_TRACE(length);
    const std::string ascii(length, 'x');
    EXPECT_EQ(EncodeVariant(Variant(std::u16string(length, u'x'))), reference([&](auto& p) {
                p.pack_str(static_cast<std::uint32_t>(length));
                p.pack_str_body(ascii.data(), static_cast<std::uint32_t>(length));
              }));
    // Narrow text goes out as msgpack bin, and wide text as str.
    EXPECT_EQ(EncodeVariant(Variant::Narrow(ascii)), reference([&](auto& p) {
                p.pack_bin(static_cast<std::uint32_t>(length));
                p.pack_bin_body(ascii.data(), static_cast<std::uint32_t>(length));
              }));
    // Every cell holds 1, which takes one byte, so the last length bytes are the cells and the
    // rest is the array header.
    Variant cells = Variant::Array({{0, static_cast<int>(length) - 1}});
    for (int i = 0; i < cells.CellCount(); ++i) cells.Cell(i) = 1;
    const std::string array = EncodeVariant(cells);
    EXPECT_EQ(array.substr(0, array.size() - length),
              reference([&](auto& p) { p.pack_array(static_cast<std::uint32_t>(length)); }));
  }
  // Arrays from 1 whose payloads take each ext form: fixext 8 and 16, ext 8, 16 and 32; and two
  // long texts, a payload longer than so few cells usually make.
  for (const auto& [cells, longTexts] :
       {std::pair{1, false}, {9, false}, {20, false}, {200, false}, {70000, false}, {2, true}}) {
    SCOPED_TRACE(cells);
    // Cell i holds i % 3 units of 中, so the payload grows with the cell count; the longTexts case
    // gives both cells 200 units.
    const auto units = [longTexts = longTexts](int i) { return longTexts ? 200 : i % 3; };
    Variant from1 = VarArrayCreate(1, cells);
    for (int i = 1; i <= cells; ++i) from1[i] = Variant(std::u16string(units(i), u'中'));
    msgpack::sbuffer payload;
    msgpack::packer<msgpack::sbuffer> packer(payload);
    // The ext 3 payload, built by hand: an array of three holding the low bounds, the high bounds
    // and the cells.
    packer.pack_array(3);
    packer.pack_array(1);
    packer.pack_int32(1);
    packer.pack_array(1);
    packer.pack_int32(cells);
    packer.pack_array(static_cast<std::uint32_t>(cells));
    for (int i = 1; i <= cells; ++i) {
      const std::string utf8 = QString(units(i), QChar(u'中')).toStdString();
      packer.pack_str(static_cast<std::uint32_t>(utf8.size()));
      packer.pack_str_body(utf8.data(), static_cast<std::uint32_t>(utf8.size()));
    }
    // pack_ext chooses the fixext or ext header for the payload size, tagged type 3.
    const std::string expected = reference([&](auto& p) {
      p.pack_ext(payload.size(), 3);
      p.pack_ext_body(payload.data(), static_cast<std::uint32_t>(payload.size()));
    });
    EXPECT_EQ(EncodeVariant(from1), expected);
  }
}

// Texts go to UTF-8 and back as Qt's own converters take them: an unpaired surrogate is written
// as U+FFFD, and a str is refused exactly when Qt's strict decoder finds an error in it.
TEST(VariantWireTest, TextsConvertAsQtConvertsThem) {
  const std::u16string texts[] = {
      u"", u"a", std::u16string(u"\0", 1), u"\x7f\x80\u07ff\u0800\uffff\ufffe",
      u"\ufeff\u4e2d", u"\U0010ffff\U00010000", u"\xd800", u"x\xdbff", u"\xdc00x",
      u"\xdc00\xd800", u"\xd800\xd800\xdc00", u"来源产品线（3.全部）",
  };
  // Compares only the tail of the encoding, the UTF-8 body, because the header length varies with
  // size.
  const auto encodesAsQt = [](const std::u16string& text) {
    const QString qt(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const QByteArray utf8 = encoder.encode(qt);
    const std::string bytes = EncodeVariant(Variant(text));
    EXPECT_EQ(bytes.substr(bytes.size() - static_cast<std::size_t>(utf8.size())),
              utf8.toStdString()) << qt.toStdString();
  };
  for (const std::u16string& text : texts) encodesAsQt(text);
  // Random texts in runs of units of one UTF-8 length (or of surrogates), long enough to be
  // taken eight at a time and broken anywhere by another run.
  struct UnitRange {
    char16_t low, high;
  };
  // UTF-16 units grouped by UTF-8 length (one, two, three bytes), then high and low surrogates.
  const UnitRange ranges[] = {{0x00, 0x7f},     {0x80, 0x7ff},    {0x800, 0xd7ff},
                              {0xe000, 0xffff}, {0xd800, 0xdbff}, {0xdc00, 0xdfff}};
  // Fixed seeds make the random rounds the same on every run.
  QRandomGenerator unitRandom(20261214);
  for (int round = 0; round < 5000; ++round) {
    std::u16string text;
    for (int run = unitRandom.bounded(1, 6); run > 0; --run) {
      const UnitRange range = ranges[unitRandom.bounded(int{std::size(ranges)})];
      for (int n = unitRandom.bounded(0, 20); n > 0; --n) {
        // The ends of a range are the likeliest to be handled wrongly.
        const int pick = unitRandom.bounded(4);
        const int any = unitRandom.bounded(int{range.low}, int{range.high} + 1);
        text.push_back(pick == 0 ? range.low : pick == 1 ? range.high : char16_t(any));
      }
    }
    encodesAsQt(text);
  }
  // Random bytes, weighted towards the ones that begin and continue sequences.
  const unsigned char alphabet[] = {0x00, 0x41, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0,
                                    0xc1, 0xc2, 0xdf, 0xe0, 0xe4, 0xed, 0xef, 0xf0, 0xf4, 0xf5,
                                    0xff, 0xb8, 0xad, 0xbb};
  QRandomGenerator random(20261213);
  for (int round = 0; round < 20000; ++round) {
    // One to eight bytes from the alphabet, framed as a str8 by hand so that any bytes, valid or
    // not, reach the decoder.
    std::string utf8(random.bounded(1, 9), '\0');
    for (char& c : utf8) c = static_cast<char>(alphabet[random.bounded(int{sizeof alphabet})]);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    const QString expected = decoder.decode(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
    std::string frame = "\xd9";
    frame.push_back(static_cast<char>(utf8.size()));
    frame += utf8;
    SCOPED_TRACE(ToHex(utf8));
    if (decoder.hasError()) {
      EXPECT_THROW(DecodeVariant(frame), EWireError);
    } else {
      const Variant value = DecodeVariant(frame);
      // WideText holds UTF-16 units, viewed here as QChars to compare with Qt's result.
      EXPECT_EQ(QString(reinterpret_cast<const QChar*>(value.WideText().data()),
                        static_cast<qsizetype>(value.WideText().size())),
                expected);
    }
  }
}

// This program runs again held to narrower vector instructions (QMX_WIRE_SIMD), so that the
// conversions a processor with wider ones would not use are tested too: the hold must take.
TEST(VariantWireTest, EncoderKeepsToTheInstructionsItIsHeldTo) {
  const QByteArray held = qgetenv("QMX_WIRE_SIMD");
  // With no QMX_WIRE_SIMD the run is unrestricted and there is nothing to check.
  if (held.isEmpty()) GTEST_SKIP() << "QMX_WIRE_SIMD is not set";
  WireSimd expected = WireSimd::Baseline;
#if defined(__x86_64__) || defined(__i386__)
  // Only avx2, on a processor that supports it, expects Avx2. Any other setting must leave the
  // encoder at Baseline.
  if (held == "avx2" && __builtin_cpu_supports("avx2")) expected = WireSimd::Avx2;
#endif
  EXPECT_EQ(EncoderSimd(), expected) << held.toStdString();
}

// ---- an outside client: Python's msgpack, reading and writing the format on its own ----

const char kPython[] = "/usr/bin/python3";

QString ScriptPath() {
  // Resolved against the directory of this source file as __FILE__ names it.
  return QFileInfo(QStringLiteral(__FILE__)).dir().absoluteFilePath(
      QStringLiteral("../fixtures/wire/decode_variant.py"));
}

struct PythonRun {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};

// Writes input to the process and closes its standard input so the script sees end of input, then
// waits up to two minutes. exitCode stays -1 when the process does not start or ends abnormally,
// and standard output is trimmed.
PythonRun RunPython(const QStringList& args, const QByteArray& input = {}) {
  QProcess process;
  process.start(QString::fromLatin1(kPython), args);
  PythonRun run;
  if (!process.waitForStarted()) return run;
  process.write(input);
  process.closeWriteChannel();
  process.waitForFinished(120000);
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = process.readAllStandardOutput().trimmed();
  run.err = process.readAllStandardError();
  return run;
}

class VariantWireOutsideClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a Python that can import msgpack, every outside-client test is skipped rather than
    // failed.
    if (RunPython({QStringLiteral("-c"), QStringLiteral("import msgpack")}).exitCode != 0)
      GTEST_SKIP() << kPython << " cannot import msgpack";
    ASSERT_TRUE(QFileInfo::exists(ScriptPath())) << ScriptPath().toStdString();
    ASSERT_TRUE(dir_.isValid());
  }
  QString TempFile() const { return dir_.filePath(QStringLiteral("value.msgpack")); }

  QTemporaryDir dir_;
};

TEST_F(VariantWireOutsideClientTest, PythonReadsAJobPackage) {
  // The encoded job package goes to a file, and the script prints what it decoded as JSON.
  QFile file(TempFile());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  const std::string bytes = EncodeVariant(JobPackage());
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
  file.close();
  const PythonRun run = RunPython({ScriptPath(), QStringLiteral("decode"), TempFile()});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  // In the script's JSON, arrays from 1 and grids appear as objects with low, high and cells, and
  // arrays from 0 as plain JSON arrays. Dates, narrow text and Empty appear as tagged objects,
  // Null as null, and the integral double keeps its decimal point.
  EXPECT_EQ(QString::fromUtf8(run.out).toStdString(),
            R"([{"cells":["EXGR05",14,{"date":45351.5},{"bin":"d6d0cec4"}],"high":[4],"low":[1]},)"
            R"({"cells":[["来源产品线","cbo01"],["打印日期","edPrintDate"]],"high":[2],"low":[1]},)"
            R"({"cells":[["3","3.全部"],"20240229"],"high":[2],"low":[1]},)"
            R"({"cells":[true,null,{"empty":true},2.5],"high":[1,2],"low":[0,1]},-7,1.0])");
}

TEST_F(VariantWireOutsideClientTest, PythonWritesWhatWeRead) {
  // The script reads this JSON on standard input and writes msgpack to the file. Any order of keys
  // is accepted.
  const QByteArray canonical =
      R"([{"low":[1],"high":[2],"cells":["中文",{"date":45351.25}]},)"
      R"({"low":[0,1],"high":[1,1],"cells":[{"bin":"d6d0"},{"empty":true}]},)"
      R"(4294967296,-2147483648,0.5,null,false,[]])";
  const PythonRun run = RunPython({ScriptPath(), QStringLiteral("encode"), TempFile()}, canonical);
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  QFile file(TempFile());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();

  Variant from1 = VarArrayCreate(1, 2);
  from1[1] = "中文";
  from1[2] = Variant::FromDate(45351.25);
  Variant grid = Variant::Array({{0, 1}, {1, 1}});
  grid.At(0, 1) = Variant::Narrow("\xd6\xd0");
  // 4294967296 must arrive as a double while -2147483648 stays an integer. The unlisted grid cell
  // (1, 1) stays Empty.
  const Variant expected = VarArrayOf({from1, grid, 4294967296.0,
                                       std::numeric_limits<int>::min(), 0.5, Variant::Null(),
                                       false, VarArrayOf({})});
  EXPECT_SAME(DecodeVariant(std::string_view(bytes.constData(),
                                             static_cast<std::size_t>(bytes.size()))),
              expected);
}

}  // namespace
}  // namespace qm
