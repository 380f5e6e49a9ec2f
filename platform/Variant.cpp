/*
 * Implements a reference-counted variant value. Integers, doubles, dates and booleans are stored
 * inline; narrow strings, wide strings, dispatch objects and arrays live in heap blocks whose
 * count is shared by copies. Arrays are copy-on-write: writable accessors go through
 * WritableArray, whose Detach copies a shared block so that its cells share their payloads until
 * they are written. Conversions parse text as integers (decimal or hex), locale decimals or
 * true/false, and raise EVariantTypeCastError or EVariantOverflowError on failure. Dates are
 * doubles counting days from 1899-12-30, with the fraction as the time of day, converted through
 * QDate Julian day numbers.
 */
#include "platform/Variant.h"

#include "platform/VariantStorage.h"

#include "platform/CodePages.h"
#include "platform/Locale.h"

#include <QDate>
#include <QDateTime>

#include <cmath>
#include <cstring>
#include <limits>

namespace qm {

namespace {

// Date 0 is this day. For example, 2000-01-01 is Julian day 2451545, which encodes as 2451545 -
// 2415019 = 36526.
constexpr qint64 kDelphiEpochJulianDay = 2415019;  // 1899-12-30

QString ConvertMessage(VarType from, const char* to) {
  return QStringLiteral("Could not convert variant of type (%1) into type (%2)")
      .arg(QLatin1String(VarTypeName(from)), QLatin1String(to));
}

// Banker's rounding, the platform's Round.
bool RoundToInt(double value, int& result) {
  // NaN, infinities and results outside the int32 range return false, which callers report as
  // overflow. Examples: 2.5 gives 2, 3.5 gives 4, and -2.5 gives -2.
  if (!std::isfinite(value)) return false;
  const double rounded = std::nearbyint(value);  // default mode rounds half to even
  if (rounded < std::numeric_limits<std::int32_t>::min() ||
      rounded > std::numeric_limits<std::int32_t>::max())
    return false;
  result = static_cast<int>(rounded);
  return true;
}

// "$1F" and "0x1F" both read as 31; anything else must be a decimal. Qt's toInt rejects empty
// text, trailing characters and values beyond int, so "$" alone fails.
bool ParseInteger(const QString& text, int& result) {
  const QString t = text.trimmed();
  bool ok = false;
  if (t.startsWith(QLatin1Char('$')))
    result = t.mid(1).toInt(&ok, 16);
  else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    result = t.mid(2).toInt(&ok, 16);
  else
    result = t.toInt(&ok, 10);
  return ok;
}

// The locale's decimal separator becomes '.', and any comma still left rejects the text. With ','
// as the separator "1,5" gives 1.5; with '.' as the separator "1,5" fails rather than reading as
// 15. Non-finite results such as "inf" are rejected.
bool ParseDouble(const QString& text, double& result) {
  QString t = text.trimmed();
  const QChar sep = Formats().DecimalSeparator;
  if (sep != QLatin1Char('.')) t.replace(sep, QLatin1Char('.'));
  if (t.isEmpty() || t.contains(QLatin1Char(','))) return false;
  bool ok = false;
  result = t.toDouble(&ok);
  return ok && std::isfinite(result);
}

bool ParseBoolText(const QString& text, bool& result) {
  const QString t = text.trimmed();
  if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
    result = true;
    return true;
  }
  if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
    result = false;
    return true;
  }
  return false;
}

}  // namespace

const char* VarTypeName(VarType type) {
  switch (type) {
    case VarType::Empty: return "Empty";
    case VarType::Null: return "Null";
    case VarType::Integer: return "Integer";
    case VarType::Double: return "Double";
    case VarType::Date: return "Date";
    case VarType::Boolean: return "Boolean";
    case VarType::String: return "String";
    case VarType::WideString: return "OleStr";
    case VarType::Dispatch: return "Dispatch";
    case VarType::Array: return "Array";
  }
  return "Unknown";
}

EVariantTypeCastError::EVariantTypeCastError(VarType from, const char* to)
    : EVariantError(ConvertMessage(from, to)) {}

EVariantOverflowError::EVariantOverflowError(VarType from, const char* to)
    : EVariantError(
          QStringLiteral("Overflow while converting variant of type (%1) into type (%2)")
              .arg(QLatin1String(VarTypeName(from)), QLatin1String(to))) {}

EVariantBadIndexError::EVariantBadIndexError()
    : EVariantError(QStringLiteral("Variant or safe array index out of bounds")) {}

namespace {
// Cells of an array with these bounds; raises when they are not one or two dimensions, or the
// cells would not fit an int. Counted in 64 bits: extreme bounds would overflow int.
std::int64_t CellsWithin(std::span<const ArrayBound> bounds) {
  if (bounds.empty() || bounds.size() > 2)
    throw EVariantError(QStringLiteral("Error creating variant or safe array"));
  std::int64_t count = 1;
  for (const ArrayBound& b : bounds) {
    // A range whose High is one below its Low gives 0 cells and is allowed; a lower High is
    // rejected. Example: bounds {1,3} and {0,4} give 3 * 5 = 15 cells.
    const std::int64_t cells = std::int64_t{b.High} - b.Low + 1;
    if (cells < 0 || cells > std::numeric_limits<int>::max() ||
        count * cells > std::numeric_limits<int>::max())
      throw EVariantError(QStringLiteral("Error creating variant or safe array"));
    count *= cells;
  }
  return count;
}

using ArrayBlock = VariantStorage::ArrayBlock;

// A new block with the bounds of `from` and copies of its cells (which share their payloads).
VariantStorage::Block* CopyArrayBlock(const ArrayBlock& from) {
  // Only the outer block is new: nested array cells keep sharing their blocks through the
  // reference count.
  Variant copy = VariantStorage::NewArray(from.Bounds(), from.count);
  Variant* to = VariantStorage::Array(copy).Cells();
  for (std::int32_t i = 0; i < from.count; ++i)
    VariantStorage::Place(to[i], Variant(from.Cells()[i]));
  return VariantStorage::Take(copy);
}

// A copy of an array whose nested arrays are copies too.
Variant DeepCopy(const Variant& array) {
  // Recursion gives the result no array block in common with `array` at any depth, which is what
  // move assignment needs when the destination lives inside the source.
  const ArrayBlock& from = VariantStorage::Array(array);
  Variant copy = VariantStorage::NewArray(from.Bounds(), from.count);
  Variant* to = VariantStorage::Array(copy).Cells();
  for (std::int32_t i = 0; i < from.count; ++i) {
    const Variant& cell = from.Cells()[i];
    VariantStorage::Place(to[i], cell.IsArray() ? DeepCopy(cell) : Variant(cell));
  }
  return copy;
}
}  // namespace

// Array cells are destroyed from last to first and then the block itself. Array and wide-string
// blocks have their contents stored after the header, so their destructor runs explicitly and the
// memory goes back through ::operator delete, matching NewWideBlock's placement new. Narrow and
// dispatch blocks use plain delete.
void VariantStorage::Destroy(VarType type, Block* block) noexcept {
  switch (type) {
    case VarType::Array: {
      auto* array = static_cast<ArrayBlock*>(block);
      Variant* cells = array->Cells();
      for (std::int32_t i = array->count; i-- > 0;) cells[i].~Variant();
      array->~ArrayBlock();
      ::operator delete(static_cast<void*>(array));
      return;
    }
    case VarType::WideString:
      block->~Block();
      ::operator delete(static_cast<void*>(block));
      return;
    case VarType::String: delete static_cast<NarrowBlock*>(block); return;
    case VarType::Dispatch: delete static_cast<DispatchBlock*>(block); return;
    default: return;
  }
}

// The last holder frees the block without the atomic decrement: no other holder is left that
// could copy it meanwhile.
void Variant::Release(VarType type, Block* block) noexcept {
  const std::int32_t refs = block->refs.load(std::memory_order_acquire);
  if (refs == 1) return VariantStorage::Destroy(type, block);
  // When SingleThreaded() holds, the count is lowered with a plain store. Otherwise fetch_sub
  // decides, and only the holder that sees the count at 1 frees the block. Example: three holders,
  // one releases, and the count goes from 3 to 2.
  if (SingleThreaded()) return block->refs.store(refs - 1, std::memory_order_relaxed);
  if (block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
    VariantStorage::Destroy(type, block);
}

Variant::Variant(int value) : type_(VarType::Integer) { int_ = value; }
Variant::Variant(bool value) : type_(VarType::Boolean) { bool_ = value; }
Variant::Variant(double value) : type_(VarType::Double) { double_ = value; }
Variant::Variant(const QString& wide)
    : Variant(std::u16string_view(reinterpret_cast<const char16_t*>(wide.utf16()),
                                  static_cast<std::size_t>(wide.size()))) {}
Variant::Variant(const char* utf8) : Variant(QString::fromUtf8(utf8)) {}
Variant::Variant(const char16_t* wide) : Variant(std::u16string_view(wide)) {}
Variant::Variant(std::u16string wide) : Variant(std::u16string_view(wide)) {}
Variant::Variant(std::u16string_view wide)
    : Variant(WideFilled(wide.size(), [wide](char16_t* chars) {
        std::char_traits<char16_t>::copy(chars, wide.data(), wide.size());
        return wide.size();
      })) {}

Variant::Block* Variant::NewWideBlock(std::size_t length) {
  // Room for the header, `length` UTF-16 units and kWidePadding more units after it.
  void* memory = ::operator new(sizeof(Block) + sizeof(char16_t) * (length + kWidePadding));
  return new (memory) Block;
}

Variant::Variant(DispatchPtr object) {
  // A null object leaves the variant Empty, so a Dispatch variant built here always holds an
  // object.
  if (!object) return;
  ref_ = new VariantStorage::DispatchBlock(std::move(object));
  type_ = VarType::Dispatch;
}

Variant& Variant::operator=(const Variant& other) {
  if (this == &other) return *this;
  // Copying first and then moving keeps `*this` unchanged if the copy throws.
  Variant copy(other);
  return *this = std::move(copy);
}

Variant& Variant::operator=(Variant&& other) noexcept {
  if (this == &other) return *this;
  // Guards the case where `*this` is a cell of `other`, as in a[0] = std::move(a). Without the
  // deep copy, the cell would end up holding the block that contains it, a block that owns itself.
  if (other.type_ == VarType::Array && other.HoldsCell(this)) other = DeepCopy(other);
  // The old value goes last: `other` may live inside it.
  const VarType oldType = type_;
  Block* const old = ref_;
  type_ = other.type_;
  CopyBits(other);
  ref_ = other.ref_;
  other.type_ = VarType::Empty;
  other.ref_ = nullptr;
  if (old) Release(oldType, old);
  return *this;
}

// Looks for `cell` among this array's cells, then recursively inside any nested arrays. The caller
// must ensure `*this` is an array.
bool Variant::HoldsCell(const Variant* cell) const {
  const ArrayBlock& block = VariantStorage::Array(*this);
  if (block.count == 0) return false;
  const Variant* cells = block.Cells();
  if (cell >= cells && cell < cells + block.count) return true;
  for (std::int32_t i = 0; i < block.count; ++i)
    if (cells[i].type_ == VarType::Array && cells[i].HoldsCell(cell)) return true;
  return false;
}

Variant Variant::Null() {
  Variant v;
  v.type_ = VarType::Null;
  return v;
}

Variant Variant::Narrow(std::string bytes) {
  Variant v;
  v.ref_ = new VariantStorage::NarrowBlock(std::move(bytes));
  v.type_ = VarType::String;
  return v;
}

Variant Variant::FromDate(double dateTime) {
  Variant v;
  v.type_ = VarType::Date;
  v.double_ = dateTime;
  return v;
}

Variant Variant::Array(std::initializer_list<ArrayBound> bounds) {
  return Array(std::span<const ArrayBound>(bounds.begin(), bounds.size()));
}

Variant Variant::Array(const std::vector<ArrayBound>& bounds) {
  return Array(std::span<const ArrayBound>(bounds));
}

Variant Variant::Array(std::span<const ArrayBound> bounds) {
  return VariantStorage::NewArray(bounds, static_cast<std::int32_t>(CellsWithin(bounds)));
}

Variant Variant::Array(std::initializer_list<ArrayBound> bounds, VariantList cells) {
  return Array(std::span<const ArrayBound>(bounds.begin(), bounds.size()), std::move(cells));
}

Variant Variant::Array(const std::vector<ArrayBound>& bounds, VariantList cells) {
  return Array(std::span<const ArrayBound>(bounds), std::move(cells));
}

Variant Variant::Array(std::span<const ArrayBound> bounds, VariantList cells) {
  const std::int64_t count = CellsWithin(bounds);
  // Cells are listed row by row. For bounds {0,1} and {0,2}, cells[4] becomes At(1,1).
  if (static_cast<std::size_t>(count) != cells.size())
    throw EVariantError(QStringLiteral("Error creating variant or safe array"));
  Variant v = VariantStorage::NewArray(bounds, static_cast<std::int32_t>(count));
  Variant* to = VariantStorage::Array(v).Cells();
  for (std::size_t i = 0; i < cells.size(); ++i) VariantStorage::Place(to[i], std::move(cells[i]));
  return v;
}

bool Variant::IsNumeric() const {
  return type_ == VarType::Integer || type_ == VarType::Double || type_ == VarType::Date ||
         type_ == VarType::Boolean;
}

const std::string& Variant::NarrowBytes() const {
  if (type_ != VarType::String) throw EVariantTypeCastError(type_, "String");
  return VariantStorage::Narrow(*this);
}

std::u16string_view Variant::WideText() const {
  if (type_ != VarType::WideString) throw EVariantTypeCastError(type_, "OleStr");
  return VariantStorage::Wide(*this);
}

DispatchPtr Variant::AsDispatch() const {
  if (type_ != VarType::Dispatch) throw EVariantTypeCastError(type_, "Dispatch");
  return static_cast<const VariantStorage::DispatchBlock*>(ref_)->object;
}

// Null falls to the default case and raises; VarToStr is the conversion that maps Null to an empty
// string. Double and Date text comes from FloatToStr and DateTimeToStr.
QString Variant::ToString() const {
  switch (type_) {
    case VarType::Empty: return QString();
    case VarType::Integer: return QString::number(int_);
    case VarType::Double: return FloatToStr(double_);
    case VarType::Date: return DateTimeToStr(double_);
    case VarType::Boolean: return bool_ ? QStringLiteral("True") : QStringLiteral("False");
    case VarType::String: return AnsiToWide(NarrowBytes());
    case VarType::WideString: {
      const std::u16string_view text = WideText();
      return QString(reinterpret_cast<const QChar*>(text.data()),
                     static_cast<qsizetype>(text.size()));
    }
    default: throw EVariantTypeCastError(type_, "String");
  }
}

// True converts to -1. Text is tried as an integer, then as a double rounded half to even, then as
// true or false: "$10" gives 16, "2.5" gives 2 and "True" gives -1. Text such as "1e20" whose
// number is out of range raises the cast error, not the overflow error.
int Variant::ToInt() const {
  int result = 0;
  switch (type_) {
    case VarType::Empty: return 0;
    case VarType::Integer: return int_;
    case VarType::Boolean: return bool_ ? -1 : 0;
    case VarType::Double:
    case VarType::Date:
      if (RoundToInt(double_, result)) return result;
      throw EVariantOverflowError(type_, "Integer");
    case VarType::String:
    case VarType::WideString: {
      const QString text = ToString();
      double d = 0;
      bool b = false;
      if (ParseInteger(text, result)) return result;
      if (ParseDouble(text, d) && RoundToInt(d, result)) return result;
      if (ParseBoolText(text, b)) return b ? -1 : 0;
      break;
    }
    default: break;
  }
  throw EVariantTypeCastError(type_, "Integer");
}

// Text is read as a decimal, then as true or false. The '$' hex form that ToInt accepts raises
// here.
double Variant::ToDouble() const {
  double result = 0;
  switch (type_) {
    case VarType::Empty: return 0;
    case VarType::Integer: return int_;
    case VarType::Boolean: return bool_ ? -1 : 0;
    case VarType::Double:
    case VarType::Date: return double_;
    case VarType::String:
    case VarType::WideString: {
      const QString text = ToString();
      bool b = false;
      if (ParseDouble(text, result)) return result;
      if (ParseBoolText(text, b)) return b ? -1 : 0;
      break;
    }
    default: break;
  }
  throw EVariantTypeCastError(type_, "Double");
}

// True and false take precedence over numbers. "0.0" is false, "2" is true, and "yes" raises.
bool Variant::ToBool() const {
  switch (type_) {
    case VarType::Empty: return false;
    case VarType::Integer: return int_ != 0;
    case VarType::Boolean: return bool_;
    case VarType::Double:
    case VarType::Date: return double_ != 0;
    case VarType::String:
    case VarType::WideString: {
      const QString text = ToString();
      bool b = false;
      double d = 0;
      if (ParseBoolText(text, b)) return b;
      if (ParseDouble(text, d)) return d != 0;
      break;
    }
    default: break;
  }
  throw EVariantTypeCastError(type_, "Boolean");
}

// Booleans are not accepted. An Integer n is taken as the day n days after 1899-12-30, at
// midnight.
double Variant::ToDate() const {
  switch (type_) {
    case VarType::Empty: return 0;
    case VarType::Integer: return int_;
    case VarType::Double:
    case VarType::Date: return double_;
    case VarType::String:
    case VarType::WideString: {
      double d = 0;
      if (TryStrToDateTime(ToString(), d)) return d;
      break;
    }
    default: break;
  }
  throw EVariantTypeCastError(type_, "Date");
}

const ArrayBlock& VariantStorage::CheckedArray(const Variant& v) {
  if (v.type_ != VarType::Array) throw EVariantError(QStringLiteral("Variant is not an array"));
  return Array(v);
}

// Detaching first means writes through the returned block are not seen by other holders of the
// same array.
ArrayBlock& VariantStorage::WritableArray(Variant& v) {
  if (v.type_ != VarType::Array) throw EVariantError(QStringLiteral("Variant is not an array"));
  v.Detach();
  return Array(v);
}

// Shared storage is copied before a write; the copy's cells share theirs in turn until written.
void Variant::Detach() {
  // A count of 1 means this variant is the only holder, so it may write in place. Otherwise it
  // takes a private copy and drops its share of the old block.
  if (ref_->refs.load(std::memory_order_acquire) == 1) return;
  Block* copy = CopyArrayBlock(VariantStorage::Array(*this));
  Release(type_, ref_);
  ref_ = copy;
}

int Variant::DimCount() const {
  return type_ == VarType::Array ? VariantStorage::Array(*this).dimCount : 0;
}

ArrayBound Variant::Bound(int dim) const {
  const ArrayBlock& data = VariantStorage::CheckedArray(*this);
  // Dimensions are numbered from 1.
  if (dim < 1 || dim > data.dimCount) throw EVariantBadIndexError();
  return data.dims[dim - 1];
}

namespace {
// The array must have exactly `dims` dimensions, and a one-dimensional lookup ignores `column`.
// Two-dimensional cells are stored row by row: with bounds {1,2} and {0,2}, At(2,1) is flat index
// (2-1) * 3 + (1-0) = 4.
std::size_t FlatIndex(const ArrayBlock& data, int row, int column, int dims) {
  if (data.dimCount != dims) throw EVariantError(QStringLiteral("Variant array bounds error"));
  const ArrayBound& b1 = data.dims[0];
  if (row < b1.Low || row > b1.High) throw EVariantBadIndexError();
  if (dims == 1) return static_cast<std::size_t>(row - b1.Low);
  const ArrayBound& b2 = data.dims[1];
  if (column < b2.Low || column > b2.High) throw EVariantBadIndexError();
  return static_cast<std::size_t>(row - b1.Low) * static_cast<std::size_t>(b2.Count()) +
         static_cast<std::size_t>(column - b2.Low);
}

// Flat indexes run from 0 to count - 1, whatever the array's bounds.
std::size_t CheckedCell(const ArrayBlock& data, int flatIndex) {
  if (flatIndex < 0 || flatIndex >= data.count) throw EVariantBadIndexError();
  return static_cast<std::size_t>(flatIndex);
}
}  // namespace

// Even a read through this non-const overload detaches, so it copies an array that is shared.
Variant& Variant::operator[](int index) {
  ArrayBlock& data = VariantStorage::WritableArray(*this);
  return data.Cells()[FlatIndex(data, index, 0, 1)];
}

const Variant& Variant::operator[](int index) const {
  const ArrayBlock& data = VariantStorage::CheckedArray(*this);
  return data.Cells()[FlatIndex(data, index, 0, 1)];
}

Variant& Variant::At(int row, int column) {
  ArrayBlock& data = VariantStorage::WritableArray(*this);
  return data.Cells()[FlatIndex(data, row, column, 2)];
}

const Variant& Variant::At(int row, int column) const {
  const ArrayBlock& data = VariantStorage::CheckedArray(*this);
  return data.Cells()[FlatIndex(data, row, column, 2)];
}

int Variant::CellCount() const { return VariantStorage::CheckedArray(*this).count; }

std::span<const Variant> Variant::Cells() const {
  const ArrayBlock& data = VariantStorage::CheckedArray(*this);
  return {data.Cells(), static_cast<std::size_t>(data.count)};
}

const Variant& Variant::Cell(int flatIndex) const {
  const ArrayBlock& data = VariantStorage::CheckedArray(*this);
  return data.Cells()[CheckedCell(data, flatIndex)];
}

Variant& Variant::Cell(int flatIndex) {
  ArrayBlock& data = VariantStorage::WritableArray(*this);
  return data.Cells()[CheckedCell(data, flatIndex)];
}

// Unlike VarEquals, nothing is converted: the types must match exactly, NaN equals NaN, dispatch
// objects are compared by identity, and arrays need equal bounds and equal cells, checked
// recursively.
bool Variant::SameAs(const Variant& other) const {
  if (type_ != other.type_) return false;
  switch (type_) {
    case VarType::Empty:
    case VarType::Null: return true;
    case VarType::Integer: return int_ == other.int_;
    case VarType::Boolean: return bool_ == other.bool_;
    case VarType::Double:
    case VarType::Date:
      return double_ == other.double_ || (std::isnan(double_) && std::isnan(other.double_));
    case VarType::String: return NarrowBytes() == other.NarrowBytes();
    case VarType::WideString: return WideText() == other.WideText();
    case VarType::Dispatch: return AsDispatch() == other.AsDispatch();
    case VarType::Array: {
      const ArrayBlock& a = VariantStorage::Array(*this);
      const ArrayBlock& b = VariantStorage::Array(other);
      if (a.dimCount != b.dimCount) return false;
      for (std::int32_t i = 0; i < a.dimCount; ++i)
        if (a.dims[i].Low != b.dims[i].Low || a.dims[i].High != b.dims[i].High) return false;
      for (std::int32_t i = 0; i < a.count; ++i)
        if (!a.Cells()[i].SameAs(b.Cells()[i])) return false;
      return true;
    }
  }
  return false;
}

Variant VarArrayOf(std::initializer_list<Variant> cells) {
  return VarArrayOf(VariantList(cells));
}

Variant VarArrayOf(const VariantList& cells) {
  // Bounds run from 0 to n - 1, so an empty list gives {0,-1}, an array with no cells. Each cell
  // is assigned through operator[] on an array no other variant shares yet.
  Variant v = Variant::Array({{0, static_cast<int>(cells.size()) - 1}});
  for (std::size_t i = 0; i < cells.size(); ++i) v[static_cast<int>(i)] = cells[i];
  return v;
}

Variant VarArrayCreate(int low, int high) { return Variant::Array({{low, high}}); }

bool VarIsArray(const Variant& v) { return v.IsArray(); }
bool VarIsEmpty(const Variant& v) { return v.IsEmpty(); }
bool VarIsNull(const Variant& v) { return v.IsNull(); }
int VarArrayDimCount(const Variant& v) { return v.DimCount(); }
int VarArrayLowBound(const Variant& v, int dim) { return v.Bound(dim).Low; }
int VarArrayHighBound(const Variant& v, int dim) { return v.Bound(dim).High; }

QString VarToStr(const Variant& v) { return v.IsNull() ? QString() : v.ToString(); }

// Null equals only Null. Arrays raise, and a dispatch object is comparable only with another
// dispatch object, by identity. Text against Empty is equal when the text is empty. Text against
// another type compares numbers when the text parses as a decimal ("1.0" equals Integer 1),
// otherwise strings ("True" equals Boolean true). Everything else is compared as doubles, so Empty
// equals 0.
bool VarEquals(const Variant& a, const Variant& b) {
  if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
  const auto incomparable = [](const Variant& v) {
    return v.Type() == VarType::Array || v.Type() == VarType::Dispatch;
  };
  if (incomparable(a) || incomparable(b)) {
    if (a.Type() == VarType::Dispatch && b.Type() == VarType::Dispatch)
      return a.AsDispatch() == b.AsDispatch();
    throw EVariantError(QStringLiteral("Invalid variant operation"));
  }
  if (a.IsEmpty() && b.IsEmpty()) return true;
  if (a.IsText() && b.IsText()) return a.ToString() == b.ToString();
  if (a.IsText() || b.IsText()) {
    const Variant& text = a.IsText() ? a : b;
    const Variant& other = a.IsText() ? b : a;
    if (other.IsEmpty()) return text.ToString().isEmpty();
    double d = 0;
    if (ParseDouble(text.ToString(), d)) return d == other.ToDouble();
    return text.ToString() == other.ToString();
  }
  return a.ToDouble() == b.ToDouble();
}

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool TryEncodeDate(int year, int month, int day, double& date) {
  // Years outside 1 to 9999 and impossible dates such as 30 February are rejected. 1899-12-31
  // encodes as 1.
  if (year < 1 || year > 9999 || !QDate::isValid(year, month, day)) return false;
  date = static_cast<double>(QDate(year, month, day).toJulianDay() - kDelphiEpochJulianDay);
  return true;
}

double EncodeDate(int year, int month, int day) {
  double date = 0;
  if (!TryEncodeDate(year, month, day, date))
    throw EConvertError(QStringLiteral("Invalid argument to date encode"));
  return date;
}

void DecodeDate(double date, int& year, int& month, int& day) {
  // Truncation moves toward zero, so -1.5 is day -1, that is 1899-12-29.
  const QDate d = QDate::fromJulianDay(static_cast<qint64>(std::trunc(date)) +
                                       kDelphiEpochJulianDay);
  year = d.year();
  month = d.month();
  day = d.day();
}

double EncodeTime(int hour, int minute, int second, int msec) {
  // Values are not range-checked: 12:00:00.000 gives 0.5, and 25 hours gives more than a whole
  // day.
  return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / 86400000.0;
}

void DecodeTime(double date, int& hour, int& minute, int& second, int& msec) {
  // The fraction's absolute value is used, so -1.25 decodes as 06:00. Rounding to the nearest
  // millisecond can reach a full day, which is clamped to 23:59:59.999 so the hour never reads 24.
  const double fraction = std::fabs(date - std::trunc(date));
  qint64 ms = std::llround(fraction * 86400000.0);
  if (ms >= 86400000) ms = 86399999;
  msec = static_cast<int>(ms % 1000);
  second = static_cast<int>(ms / 1000 % 60);
  minute = static_cast<int>(ms / 60000 % 60);
  hour = static_cast<int>(ms / 3600000);
}

double Now() {
  // Uses local time, with millisecond precision.
  const QDateTime now = QDateTime::currentDateTime();
  const QDate d = now.date();
  const QTime t = now.time();
  return EncodeDate(d.year(), d.month(), d.day()) +
         EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
}

// Midnight of today: the whole-day part of Now().
double Date() { return std::trunc(Now()); }

}  // namespace qm
