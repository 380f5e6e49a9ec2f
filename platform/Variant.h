// Variant: the tagged value that crosses every boundary of the system (host, application
// server, server library, configuration tables).
//
// Kinds follow the automation variant: Empty, Null, Integer (32-bit), Double, Date (days since
// 1899-12-30), Boolean, narrow text (code-page bytes), wide text (UTF-16), Dispatch (a reference
// to an automation object) and Array. Arrays have one or two dimensions with their own bounds
// and value semantics (shared storage, copied on the first write); a cell may hold an array.
#pragma once

#include "platform/Errors.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
#define QM_VARIANT_KNOWS_THREADS 1
#endif

namespace qm {

class Dispatch;
using DispatchPtr = std::shared_ptr<Dispatch>;

enum class VarType : std::uint8_t {
  Empty,
  Null,
  Integer,
  Double,
  Date,
  Boolean,
  String,      // narrow text: bytes in some code page
  WideString,  // UTF-16 text
  Dispatch,
  Array,
};

// Name of a kind as the platform's conversion errors spell it ("Integer", "OleStr", ...).
const char* VarTypeName(VarType type);

// Raised on an impossible conversion or a bad variant operation.
// Each names its class as the platform does, since error reports print the class name.
class EVariantError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EVariantError"; }
};
class EVariantTypeCastError : public EVariantError {
 public:
  EVariantTypeCastError(VarType from, const char* to);
  const char* ClassName() const override { return "EVariantTypeCastError"; }
};
// A number too large for the kind asked for (a Double beyond 32 bits to Integer).
class EVariantOverflowError : public EVariantError {
 public:
  EVariantOverflowError(VarType from, const char* to);
  const char* ClassName() const override { return "EVariantOverflowError"; }
};
class EVariantBadIndexError : public EVariantError {
 public:
  EVariantBadIndexError();
  const char* ClassName() const override { return "EVariantBadIndexError"; }
};

class Variant;
using VariantList = std::vector<Variant>;

// Bounds of one dimension of an array, both inclusive.
struct ArrayBound {
  int Low = 0;
  int High = -1;
  int Count() const { return High - Low + 1; }
};

class Variant {
 public:
  Variant() = default;  // Empty
  Variant(const Variant& other) noexcept : type_(other.type_), ref_(other.ref_) {
    CopyBits(other);
    if (ref_) Retain(ref_);
  }
  // The moved-from variant is left Empty.
  Variant(Variant&& other) noexcept : type_(other.type_), ref_(other.ref_) {
    CopyBits(other);
    other.type_ = VarType::Empty;
    other.ref_ = nullptr;
  }
  // Assigning an array into one of its own cells stores a copy, never a cycle.
  Variant& operator=(const Variant& other);
  Variant& operator=(Variant&& other) noexcept;
  ~Variant() {
    if (ref_) Release(type_, ref_);
  }
  Variant(int value);
  Variant(bool value);
  Variant(double value);
  Variant(const QString& wide);
  Variant(const char* utf8);  // wide text from a UTF-8 literal
  Variant(const char16_t* wide);
  Variant(std::u16string wide);
  Variant(std::u16string_view wide);
  Variant(DispatchPtr object);

  static Variant Null();
  static Variant Narrow(std::string bytes);
  // Wide text of `length` UTF-16 units written in place by `fill`, which gets room for them
  // and answers how many it wrote (at most `length`).
  template <typename Fill>
  static Variant WideFilled(std::size_t length, Fill&& fill) {
    Variant v;
    v.ref_ = NewWideBlock(length);  // owned by `v` from here on, also when `fill` raises
    v.type_ = VarType::WideString;
    v.size_ = 0;
    char16_t* chars = WideChars(v.ref_);
    const std::size_t size = fill(chars);
    std::memset(chars + size, 0, kWidePadding * sizeof(char16_t));  // the terminating zero too
    v.size_ = size;
    return v;
  }
  static Variant FromDate(double dateTime);
  // A new array; one bound gives one dimension, two bounds two (rows, then columns).
  static Variant Array(std::initializer_list<ArrayBound> bounds);
  static Variant Array(const std::vector<ArrayBound>& bounds);
  static Variant Array(std::span<const ArrayBound> bounds);
  // The same array holding `cells`, in row-major order; raises unless they are as many as the
  // bounds hold.
  static Variant Array(std::initializer_list<ArrayBound> bounds, VariantList cells);
  static Variant Array(const std::vector<ArrayBound>& bounds, VariantList cells);
  static Variant Array(std::span<const ArrayBound> bounds, VariantList cells);

  VarType Type() const { return type_; }
  bool IsEmpty() const { return type_ == VarType::Empty; }
  bool IsNull() const { return type_ == VarType::Null; }
  bool IsArray() const { return type_ == VarType::Array; }
  bool IsText() const { return type_ == VarType::String || type_ == VarType::WideString; }
  bool IsNumeric() const;  // Integer, Double, Date or Boolean

  // Raw payload access; raise EVariantTypeCastError for another kind.
  const std::string& NarrowBytes() const;
  std::u16string_view WideText() const;
  DispatchPtr AsDispatch() const;

  // Conversions with the platform's rules; raise EVariantTypeCastError when impossible.
  QString ToString() const;  // Null raises; VarToStr gives "" for Null instead
  int ToInt() const;
  double ToDouble() const;
  bool ToBool() const;
  double ToDate() const;

  // Arrays.
  int DimCount() const;  // 0 when not an array
  ArrayBound Bound(int dim = 1) const;  // dims count from 1, as the platform does
  Variant& operator[](int index);  // one-dimensional access (copies shared storage first)
  const Variant& operator[](int index) const;
  Variant& At(int row, int column);  // two-dimensional access
  const Variant& At(int row, int column) const;
  int CellCount() const;
  const Variant& Cell(int flatIndex) const;  // row-major position, for walking any array
  Variant& Cell(int flatIndex);
  std::span<const Variant> Cells() const;  // all of them, row-major; raises for a non-array

  // Strict identity of kind and payload (arrays cell by cell); used by tests and the wire.
  bool SameAs(const Variant& other) const;

 private:
  friend struct VariantStorage;  // the blocks' layout and raw access (VariantStorage.h)

  // Shared payload of wide text, narrow text, a dispatch or an array: how many variants hold
  // it, followed by what it holds. Text is never changed once made; arrays are copied on the
  // first write while shared.
  struct Block {
    std::atomic<std::int32_t> refs{1};
  };

  // The union's eight bytes, whichever member they hold (GCC and Clang define reading one
  // member of a union through another).
  void CopyBits(const Variant& other) { bits_ = other.bits_; }
  // While the process has a single thread, counts change without atomic instructions, as the
  // standard library's shared pointers do.
  static bool SingleThreaded() {
#ifdef QM_VARIANT_KNOWS_THREADS
    return __libc_single_threaded != 0;
#else
    return false;
#endif
  }
  static void Retain(Block* block) {
    if (SingleThreaded())
      block->refs.store(block->refs.load(std::memory_order_relaxed) + 1,
                        std::memory_order_relaxed);
    else
      block->refs.fetch_add(1, std::memory_order_relaxed);
  }
  static void Release(VarType type, Block* block) noexcept;
  void Detach();
  // Whether `cell` is stored in this array or in an array nested in it.
  bool HoldsCell(const Variant* cell) const;
  // Wide text is followed by this many zero units (the first terminates it), so that it can be
  // read a vector at a time past its end.
  static constexpr std::size_t kWidePadding = 16;
  // Room for `length` UTF-16 units and the padding.
  static Block* NewWideBlock(std::size_t length);
  static char16_t* WideChars(Block* block) { return reinterpret_cast<char16_t*>(block + 1); }
  static const char16_t* WideChars(const Block* block) {
    return reinterpret_cast<const char16_t*>(block + 1);
  }

  VarType type_ = VarType::Empty;
  union {
    std::uint64_t bits_ = 0;
    std::int32_t int_;
    double double_;
    bool bool_;
    std::size_t size_;  // of wide text, in UTF-16 units
  };
  Block* ref_ = nullptr;  // the payload of text, a dispatch or an array
};

// Builds a one-dimensional array indexed from 0 ([a, b, c]).
Variant VarArrayOf(std::initializer_list<Variant> cells);
Variant VarArrayOf(const VariantList& cells);
// A one-dimensional array with the given bounds, cells Empty.
Variant VarArrayCreate(int low, int high);

bool VarIsArray(const Variant& v);
bool VarIsEmpty(const Variant& v);
bool VarIsNull(const Variant& v);
int VarArrayDimCount(const Variant& v);
int VarArrayLowBound(const Variant& v, int dim);   // raises when not an array
int VarArrayHighBound(const Variant& v, int dim);  // raises when not an array

// Text of a variant: Empty and Null give "", narrow text is read in the system code page.
QString VarToStr(const Variant& v);
// Comparison as the platform's variant "=": numbers (booleans count as -1 and 0) compare by
// value, a text against a number compares as numbers, texts compare exactly, Null equals only
// Null, Empty equals 0 and "". Incomparable kinds raise EVariantError.
bool VarEquals(const Variant& a, const Variant& b);

// Automation dates: days since 1899-12-30, the fraction is the time of day.
double EncodeDate(int year, int month, int day);  // raises EConvertError when invalid
bool TryEncodeDate(int year, int month, int day, double& date);
void DecodeDate(double date, int& year, int& month, int& day);
double EncodeTime(int hour, int minute, int second, int msec);
void DecodeTime(double date, int& hour, int& minute, int& second, int& msec);
double Now();
double Date();  // today, no time
bool IsLeapYear(int year);

}  // namespace qm
