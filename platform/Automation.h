// Late-bound automation: objects whose methods and properties are invoked by name with Variant
// arguments, and the creation of such objects by programmatic identifier (ProgID).
#pragma once

#include "platform/Variant.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

namespace qm {

enum class InvokeKind : int { Method = 0, PropertyGet = 1, PropertyPut = 2 };

// An automation object. Names are compared without regard to case. Arguments are passed by
// reference: a callee may change them, and callers read back the ones they passed as out
// values. A property put passes the new value as the last argument.
class Dispatch {
 public:
  virtual ~Dispatch() = default;
  virtual Variant Invoke(const QString& name, InvokeKind kind, VariantList& args) = 0;
};

// Calls on a Variant that holds a Dispatch; raise EOleError when it holds none.
Variant OleCall(const Variant& object, const QString& name, VariantList args = {});
Variant OleCallRef(const Variant& object, const QString& name, VariantList& args);
Variant OleGet(const Variant& object, const QString& name, VariantList args = {});
void OlePut(const Variant& object, const QString& name, const Variant& value);

// The error an object raises for a name it does not know.
EOleError UnknownNameError(const QString& name);

// A Dispatch implemented by tables of named methods and properties, the usual way to write an
// automation object in this code base.
class AutomationObject : public Dispatch {
 public:
  using Method = std::function<Variant(VariantList& args)>;
  using Getter = std::function<Variant(VariantList& args)>;
  using Setter = std::function<void(const Variant& value, VariantList& args)>;

  Variant Invoke(const QString& name, InvokeKind kind, VariantList& args) override;

 protected:
  void AddMethod(const QString& name, Method method);
  void AddProperty(const QString& name, Getter getter, Setter setter = {});

 private:
  QHash<QString, Method> methods_;  // keys in lower case
  QHash<QString, Getter> getters_;
  QHash<QString, Setter> setters_;
};

// Creates an automation object by ProgID: first the classes registered in this process, then
// the registry stand-in (HKEY_CLASSES_ROOT\<ProgID>, values "Library" and "Factory"); the
// library is loaded by name and its factory export, `Dispatch* Factory(const char16_t* progId)`,
// makes the object, which the caller then owns. Raises EOleSysError "Invalid class string"
// when the ProgID is unknown and EOleError when the library or its factory fails.
using AutomationFactory = std::function<DispatchPtr(const QString& progId)>;
void RegisterAutomationClass(const QString& progId, AutomationFactory factory);
void UnregisterAutomationClass(const QString& progId);
DispatchPtr CreateOleObject(const QString& progId);

// The C signature of a library's factory export.
using AutomationFactoryExport = Dispatch* (*)(const char16_t* progId);

}  // namespace qm
