/*
 * Finds the Q_PROPERTY properties of this system's component classes by name, ignoring case, and
 * converts their values to and from ints and text. PublishedNames builds a lower-case name table
 * once per meta-object, under a mutex, walking from the most derived class upward. GetPropInfo and
 * GetPropList look names up in that table and wrap each QMetaProperty in a PropInfo, whose
 * constructor fixes the property's kind and type name. Ordinal access goes through IntOf and
 * VariantOfInt, which handle the colour, cursor and charset types, bool, QChar and int-sized
 * enumerations. Text access dispatches on the kind: GetPropText formats the value, and SetPropText
 * parses the text and writes through SetOrdProp or Write, which raises EPropertyError when Qt
 * refuses the write.
 */
#include "platform/widgets/Properties.h"

#include "platform/Locale.h"
#include "platform/widgets/Graphics.h"

#include <QHash>
#include <QMetaEnum>
#include <QMutex>

#include <cstring>

namespace qm {

namespace {

// Strips any namespace qualification and a trailing pointer star, so "qm::TFont*" becomes "TFont".
// The result is used both to test for component classes and to name types that the constructor's
// switch does not rename.
QString UnqualifiedName(const char* name) {
  QString n = QString::fromLatin1(name);
  const int colon = n.lastIndexOf(QLatin1String("::"));
  if (colon >= 0) n = n.mid(colon + 2);
  if (n.endsWith(QLatin1Char('*'))) n.chop(1);
  return n.trimmed();
}

// Classes of this system are named T + a letter (TEdit, but also TfrmBaseGene and the
// component pack's TwwDBComboBox); Qt's classes, named Q..., publish nothing.
bool IsComponentClass(const QMetaObject* meta) {
  const QString name = UnqualifiedName(meta->className());
  // At least two characters are needed: "TEdit" passes, while "QWidget", "T" and "T2" fail.
  return name.size() > 1 && name[0] == QLatin1Char('T') && name[1].isLetter();
}

using NameTable = QHash<QString, int>;  // lower-case name -> property index

const NameTable& PublishedNames(const QMetaObject* meta) {
  static QMutex mutex;
  // The cache is keyed by meta-object and nothing removes entries, so each class's table is built
  // once; the mutex serializes lookups and builds.
  static QHash<const QMetaObject*, NameTable> cache;
  QMutexLocker lock(&mutex);
  auto it = cache.constFind(meta);
  if (it != cache.constEnd()) return *it;
  NameTable table;
  // Most derived first, so a property published again by a descendant wins.
  for (const QMetaObject* m = meta; m; m = m->superClass()) {
    if (!IsComponentClass(m)) continue;
    // propertyOffset limits the loop to the properties this class declares itself. Properties of a
    // non-component ancestor, such as QObject's, are therefore never entered.
    for (int i = m->propertyOffset(); i < m->propertyCount(); ++i) {
      const QString key = QString::fromLatin1(m->property(i).name()).toLower();
      // i is an absolute index, and a subclass keeps its ancestors' property indices, so
      // meta->property(i) on the most derived meta-object later reaches this same property.
      if (!table.contains(key)) table.insert(key, i);
    }
  }
  return *cache.insert(meta, table);
}

// The integer types that carry a name table.
const IdentTable* IdentsOf(QMetaType type) {
  if (type == QMetaType::fromType<TColor>()) return &ColorIdents();
  if (type == QMetaType::fromType<TCursor>()) return &CursorIdents();
  if (type == QMetaType::fromType<TFontCharset>()) return &CharsetIdents();
  return nullptr;
}

// Reads any ordinal-like value as an int. The three custom integer types use their own conversion,
// bool gives 0 or 1, QChar gives its UTF-16 code unit, an int-sized enumeration is read by copying
// its raw bytes, and anything else goes through toInt.
int IntOf(const QVariant& value) {
  const QMetaType type = value.metaType();
  if (type == QMetaType::fromType<TColor>()) return value.value<TColor>();
  if (type == QMetaType::fromType<TCursor>()) return value.value<TCursor>();
  if (type == QMetaType::fromType<TFontCharset>()) return value.value<TFontCharset>();
  if (type.id() == QMetaType::Bool) return value.toBool() ? 1 : 0;
  if (type.id() == QMetaType::QChar) return value.toChar().unicode();
  if ((type.flags() & QMetaType::IsEnumeration) && type.sizeOf() == sizeof(int)) {
    int v = 0;
    std::memcpy(&v, value.constData(), sizeof v);
    return v;
  }
  return value.toInt();
}

// The inverse of IntOf: builds a variant of exactly the property's meta-type, so the written value
// already has the property's type. An int-sized enumeration is built from the int's bytes.
QVariant VariantOfInt(QMetaType type, int v) {
  if (type == QMetaType::fromType<TColor>()) return QVariant::fromValue(TColor(v));
  if (type == QMetaType::fromType<TCursor>()) return QVariant::fromValue(TCursor(v));
  if (type == QMetaType::fromType<TFontCharset>()) return QVariant::fromValue(TFontCharset(v));
  if (type.id() == QMetaType::Bool) return QVariant(v != 0);
  // The cast keeps only the low 16 bits of v; SetPropText's character path rejects values outside
  // 0..0xFFFF before they reach this point.
  if (type.id() == QMetaType::QChar) return QVariant(QChar(static_cast<char16_t>(v)));
  if ((type.flags() & QMetaType::IsEnumeration) && type.sizeOf() == sizeof(int))
    return QVariant(type, &v);
  return QVariant(v);
}

void Write(QObject* object, const PropInfo& info, const QVariant& value) {
  // A read-only property and a write that Qt refuses both raise the same error, naming the
  // property.
  if (!info.Writable() || !info.Meta().write(object, value))
    throw EPropertyError(QStringLiteral("Cannot write property %1").arg(info.Name()));
}

// Accepts signed decimal, or hexadecimal after "$". "$FF" gives 255, and "$FFFFFFFF" parses as
// unsigned and is cast to -1. Empty or non-numeric text returns false.
bool ParseInt(const QString& text, int& value) {
  const QString t = text.trimmed();
  bool ok = false;
  value = t.startsWith(QLatin1Char('$')) ? static_cast<int>(t.mid(1).toUInt(&ok, 16))
                                         : t.toInt(&ok);
  return ok;
}

EPropertyConvertError InvalidValue(const PropInfo& info, const QString& text) {
  return EPropertyConvertError(
      QStringLiteral("Invalid property value '%1' for %2").arg(text, info.Name()));
}

// A number is tried before any name, so "1" selects the value 1. A bool accepts True or False in
// any case, and other enumerations match a key ignoring case. No match raises an error carrying
// the untrimmed text.
int EnumValue(const PropInfo& info, const QString& text) {
  const QString t = text.trimmed();
  int value = 0;
  if (ParseInt(t, value)) return value;
  if (info.Meta().metaType().id() == QMetaType::Bool) {
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return 1;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return 0;
    throw InvalidValue(info, text);
  }
  const QMetaEnum e = info.Meta().enumerator();
  for (int i = 0; i < e.keyCount(); ++i)
    if (t.compare(QLatin1String(e.key(i)), Qt::CaseInsensitive) == 0) return e.value(i);
  throw InvalidValue(info, text);
}

// A number is taken as the whole bit mask. Otherwise optional brackets are stripped and each
// comma-separated name ORs in its value: "[fsBold, fsItalic]" with values 1 and 2 gives 3, and
// "[]" gives 0. Any unknown name raises.
int SetValue(const PropInfo& info, const QString& text) {
  QString t = text.trimmed();
  int value = 0;
  if (ParseInt(t, value)) return value;
  if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) t = t.mid(1, t.size() - 2);
  const QMetaEnum e = info.Meta().enumerator();
  for (const QString& part : t.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool found = false;
    for (int i = 0; i < e.keyCount() && !found; ++i) {
      if (part.trimmed().compare(QLatin1String(e.key(i)), Qt::CaseInsensitive) == 0) {
        value |= e.value(i);
        found = true;
      }
    }
    if (!found) throw InvalidValue(info, text);
  }
  return value;
}

// Lists each key whose non-zero value has all its bits set in value. Zero-valued keys are never
// listed, so 0 gives "[]", and a key that combines several bits appears alongside its parts.
QString SetText(const PropInfo& info, int value) {
  const QMetaEnum e = info.Meta().enumerator();
  QStringList names;
  for (int i = 0; i < e.keyCount(); ++i)
    if (e.value(i) != 0 && (value & e.value(i)) == e.value(i)) names << QLatin1String(e.key(i));
  return QLatin1Char('[') + names.join(QLatin1Char(',')) + QLatin1Char(']');
}

}  // namespace

// Enum and flag properties take their kind from the enumerator, with flags becoming sets. Listed
// meta-types get fixed kinds and names. Any other type is an integer when it has a name table, a
// class when it points to a QObject, and a method when FindEventType knows it; otherwise it stays
// tkUnknown with its unqualified type name.
PropInfo::PropInfo(QMetaProperty property) : property_(property), kind_(TTypeKind::tkUnknown) {
  const QMetaType type = property.metaType();
  if (property.isEnumType()) {
    kind_ = property.isFlagType() ? TTypeKind::tkSet : TTypeKind::tkEnumeration;
    typeName_ = QString::fromLatin1(property.enumerator().enumName());
    return;
  }
  typeName_ = UnqualifiedName(type.name());
  switch (type.id()) {
    case QMetaType::Bool: kind_ = TTypeKind::tkEnumeration; typeName_ = QStringLiteral("Boolean"); return;
    case QMetaType::Int: kind_ = TTypeKind::tkInteger; typeName_ = QStringLiteral("Integer"); return;
    case QMetaType::Double: kind_ = TTypeKind::tkFloat; typeName_ = QStringLiteral("Double"); return;
    case QMetaType::QString: kind_ = TTypeKind::tkLString; typeName_ = QStringLiteral("String"); return;
    case QMetaType::QChar: kind_ = TTypeKind::tkWChar; typeName_ = QStringLiteral("WideChar"); return;
    case QMetaType::LongLong: kind_ = TTypeKind::tkInt64; typeName_ = QStringLiteral("Int64"); return;
    case QMetaType::QVariant: kind_ = TTypeKind::tkVariant; typeName_ = QStringLiteral("Variant"); return;
    default: break;
  }
  if (IdentsOf(type)) kind_ = TTypeKind::tkInteger;
  else if (type.flags() & QMetaType::PointerToQObject) kind_ = TTypeKind::tkClass;
  else if (FindEventType(type)) kind_ = TTypeKind::tkMethod;
}

bool PropInfo::HasIdents() const { return IdentsOf(property_.metaType()) != nullptr; }

// Returns none for a null object, an empty name or an unpublished name. The stored index is
// absolute, so it addresses the property the table was built from.
std::optional<PropInfo> GetPropInfo(const QObject* object, const QString& name) {
  if (!object || name.isEmpty()) return std::nullopt;
  const QMetaObject* meta = object->metaObject();
  const NameTable& names = PublishedNames(meta);
  auto it = names.constFind(name.toLower());
  if (it == names.constEnd()) return std::nullopt;
  return PropInfo(meta->property(*it));
}

std::vector<PropInfo> GetPropList(const QObject* object) {
  std::vector<PropInfo> list;
  if (!object) return list;
  const QMetaObject* meta = object->metaObject();
  const NameTable& names = PublishedNames(meta);
  // A property is kept only when the table's entry for its name is this very index. That drops
  // unpublished properties and an ancestor's property hidden by a descendant's of the same name;
  // ascending indices list base classes first.
  for (int i = 0; i < meta->propertyCount(); ++i)
    if (names.value(QString::fromLatin1(meta->property(i).name()).toLower(), -1) == i)
      list.emplace_back(meta->property(i));
  return list;
}

// The name table alone answers: the property's type need not be worked out.
bool HasPublishedProp(const QObject* object, const QString& name) {
  if (!object || name.isEmpty()) return false;
  return PublishedNames(object->metaObject()).contains(name.toLower());
}

// The kind is not checked: whatever is read goes through IntOf, so a string property gives toInt
// of its text, which is 0 when the text is not numeric.
int GetOrdProp(const QObject* object, const PropInfo& info) {
  return IntOf(info.Meta().read(object));
}

// Only enumerations are range-checked; sets, integers and characters are written as given,
// converted to the property's exact type.
void SetOrdProp(QObject* object, const PropInfo& info, int value) {
  // An enumeration holds one of its values only; any other number is no value of the type.
  if (info.Kind() == TTypeKind::tkEnumeration && info.Meta().isEnumType() &&
      !info.Meta().enumerator().valueToKey(value))
    throw InvalidValue(info, QString::number(value));
  Write(object, info, VariantOfInt(info.Meta().metaType(), value));
}

// Reads once and formats by kind. An enumeration value with no key, such as 7 in a three-key
// enumeration, gives "7". Class, method and unknown kinds give an empty string.
QString GetPropText(const QObject* object, const PropInfo& info, bool ordinalSets) {
  const QVariant value = info.Meta().read(object);
  switch (info.Kind()) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar:
    case TTypeKind::tkInt64: return QString::number(IntOf(value));
    case TTypeKind::tkSet:
      return ordinalSets ? QString::number(IntOf(value)) : SetText(info, IntOf(value));
    case TTypeKind::tkEnumeration: {
      const int v = IntOf(value);
      if (info.Meta().metaType().id() == QMetaType::Bool)
        return v ? QStringLiteral("True") : QStringLiteral("False");
      const char* key = info.Meta().enumerator().valueToKey(v);
      return key ? QString::fromLatin1(key) : QString::number(v);
    }
    case TTypeKind::tkFloat: return FloatToStr(value.toDouble());
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
    case TTypeKind::tkWString:
    case TTypeKind::tkVariant: return value.toString();
    default: return QString();
  }
}

void SetPropText(QObject* object, const PropInfo& info, const QString& text) {
  const QMetaType type = info.Meta().metaType();
  int value = 0;
  switch (info.Kind()) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkInt64:
      // A name from the type's table is tried first; text that is not a known name falls through
      // to number parsing, so both forms are accepted.
      if (const IdentTable* idents = IdentsOf(type)) {
        if (auto mapped = IdentToInt(*idents, text)) return SetOrdProp(object, info, *mapped);
      }
      if (!ParseInt(text, value)) throw InvalidValue(info, text);
      return SetOrdProp(object, info, value);
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar:
      // A character travels as its ordinal, as GetPropText gives it.
      if (!ParseInt(text, value) || value < 0 || value > 0xFFFF) throw InvalidValue(info, text);
      return SetOrdProp(object, info, value);
    case TTypeKind::tkEnumeration: return SetOrdProp(object, info, EnumValue(info, text));
    case TTypeKind::tkSet: return SetOrdProp(object, info, SetValue(info, text));
    case TTypeKind::tkFloat: {
      QString t = text.trimmed();
      t.replace(Formats().DecimalSeparator, QLatin1Char('.'));
      bool ok = false;
      const double d = t.toDouble(&ok);
      if (!ok) throw InvalidValue(info, text);
      return Write(object, info, QVariant(d));
    }
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
    case TTypeKind::tkWString:
    case TTypeKind::tkVariant: return Write(object, info, QVariant(text));
    // Class, method and unknown kinds cannot be set from text and always raise.
    default: throw InvalidValue(info, text);
  }
}

// Reads the raw variant as a string, without the kind-based formatting of GetPropText.
QString GetStrPropByName(const QObject* object, const QString& name) {
  const auto info = GetPropInfo(object, name);
  return info ? info->Meta().read(object).toString() : QString();
}

void SetStrPropByName(QObject* object, const QString& name, const QString& text) {
  // Writes the text as a QString variant with no conversion by kind. A missing property writes
  // nothing; a refused write raises.
  if (const auto info = GetPropInfo(object, name)) Write(object, *info, QVariant(text));
}

int GetOrdPropByName(const QObject* object, const QString& name) {
  const auto info = GetPropInfo(object, name);
  return info ? GetOrdProp(object, *info) : 0;
}

void SetOrdPropByName(QObject* object, const QString& name, int value) {
  if (const auto info = GetPropInfo(object, name)) SetOrdProp(object, *info, value);
}

double GetFloatPropByName(const QObject* object, const QString& name) {
  const auto info = GetPropInfo(object, name);
  return info ? info->Meta().read(object).toDouble() : 0.0;
}

// The constructor gives tkMethod only when FindEventType found the type, so the lookup below has a
// result for this kind.
TMethod GetMethodPropByName(const QObject* object, const QString& name) {
  const auto info = GetPropInfo(object, name);
  if (!info || info->Kind() != TTypeKind::tkMethod) return {};
  return FindEventType(info->Meta().metaType())->ToMethod(info->Meta().read(object));
}

void SetMethodPropByName(QObject* object, const QString& name, const TMethod& method) {
  const auto info = GetPropInfo(object, name);
  if (!info || info->Kind() != TTypeKind::tkMethod) return;
  const auto value = FindEventType(info->Meta().metaType())->FromMethod(method);
  // A handler that does not fit raises, whereas a missing or non-event property returns silently.
  if (!value)
    throw EPropertyError(QStringLiteral("Handler does not fit event %1").arg(info->Name()));
  Write(object, *info, *value);
}

QObject* GetObjectPropByName(const QObject* object, const QString& name) {
  const auto info = GetPropInfo(object, name);
  if (!info || info->Kind() != TTypeKind::tkClass) return nullptr;
  return info->Meta().read(object).value<QObject*>();
}

// Splits at the first dot and recurses on the object the head names, so "Font.Name" writes Name on
// the Font object. A head that names no object property, or names one holding null, ends the walk
// without writing.
void SetPropByPath(QObject* object, const QString& path, const QString& value) {
  const int dot = path.indexOf(QLatin1Char('.'));
  if (dot >= 0) {
    QObject* inner = GetObjectPropByName(object, path.left(dot).trimmed());
    if (inner) SetPropByPath(inner, path.mid(dot + 1), value);
    return;
  }
  // Names are trimmed at each step, but the value text is passed on untouched.
  if (const auto info = GetPropInfo(object, path.trimmed())) SetPropText(object, *info, value);
}

// Catches every exception. True therefore means either written or nothing to write, since missing
// properties do not raise.
bool TrySetPropByPath(QObject* object, const QString& path, const QString& value) noexcept {
  try {
    SetPropByPath(object, path, value);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace qm
