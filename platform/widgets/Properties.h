// Published properties by name: the run-time type information that saved schemes, language
// packages and code-page conversion rely on, on top of Qt's meta-object system.
//
// A property is published when a component class of this system declares it with Q_PROPERTY
// (Qt's own classes, whose names begin with "Q", publish nothing). Names are found without
// regard to case. Each property has a kind, and a type name ("TFont", "TStrings", "TColor",
// "Boolean", "TAlign") that callers compare without regard to case.
#pragma once

#include "platform/Errors.h"
#include "platform/widgets/Events.h"

#include <QMetaProperty>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace qm {

enum class TTypeKind {
  tkUnknown, tkInteger, tkChar, tkEnumeration, tkFloat, tkString, tkSet, tkClass, tkMethod,
  tkWChar, tkLString, tkWString, tkVariant, tkInt64
};

// A property that cannot be read or written as asked (unknown name, wrong value text).
QM_DECLARE_EXCEPTION(EPropertyError, Exception);
QM_DECLARE_EXCEPTION(EPropertyConvertError, EPropertyError);

class PropInfo {
 public:
  explicit PropInfo(QMetaProperty property);
  QString Name() const { return QString::fromLatin1(property_.name()); }
  TTypeKind Kind() const { return kind_; }
  QString TypeName() const { return typeName_; }
  bool Writable() const { return property_.isWritable(); }
  const QMetaProperty& Meta() const { return property_; }
  // The name-to-value table of an integer type that has one (colours, cursors, charsets).
  bool HasIdents() const;

 private:
  QMetaProperty property_;
  TTypeKind kind_;
  QString typeName_;
};

// Look-up by name without regard to case; none when the class does not publish it.
std::optional<PropInfo> GetPropInfo(const QObject* object, const QString& name);
// Every published property, base classes first.
std::vector<PropInfo> GetPropList(const QObject* object);

// Typed access. Readers give the neutral value for a missing object or property; writers
// do nothing for a missing object or property and raise EPropertyError when a write fails.
bool HasPublishedProp(const QObject* object, const QString& name);
QString GetStrPropByName(const QObject* object, const QString& name);
void SetStrPropByName(QObject* object, const QString& name, const QString& text);
int GetOrdPropByName(const QObject* object, const QString& name);
void SetOrdPropByName(QObject* object, const QString& name, int value);
double GetFloatPropByName(const QObject* object, const QString& name);
TMethod GetMethodPropByName(const QObject* object, const QString& name);
void SetMethodPropByName(QObject* object, const QString& name, const TMethod& method);
QObject* GetObjectPropByName(const QObject* object, const QString& name);

// A property's value as text: integers and sets' ordinals in decimal when `ordinalSets`,
// enumerations by value name ("sp_Range", "True"), floats in the general format, strings as
// they are; sets otherwise as "[fsBold,fsItalic]"; other kinds give "".
QString GetPropText(const QObject* object, const PropInfo& info, bool ordinalSets = true);
// Writes a property from text, converting it to the property's type: integer types with a
// name table accept the names, characters are given by their ordinal in decimal, enumeration
// and set texts are trimmed; raises
// EPropertyConvertError when the text does not fit the type.
void SetPropText(QObject* object, const PropInfo& info, const QString& text);

// Ordinal value of an integer, character, enumeration, boolean or set property. Writing a
// number that is none of an enumeration's values raises EPropertyConvertError.
int GetOrdProp(const QObject* object, const PropInfo& info);
void SetOrdProp(QObject* object, const PropInfo& info, int value);

// Follows object-valued properties along "A.B.Name" and writes Name from text. A missing
// property anywhere on the way writes nothing; conversion failures raise.
void SetPropByPath(QObject* object, const QString& path, const QString& value);
// The same, answering false instead of raising.
bool TrySetPropByPath(QObject* object, const QString& path, const QString& value) noexcept;

}  // namespace qm
