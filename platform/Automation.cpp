/*
 * Invokes automation objects by name and creates them by ProgID. The free Ole* calls check that a
 * Variant holds a Dispatch and forward to its Invoke. AutomationObject answers Invoke from three
 * case-insensitive tables, which AddMethod and AddProperty fill. CreateOleObject first looks the
 * ProgID up in a process-wide, mutex-guarded table of factories; when none is registered, it loads
 * the library named in the registry and calls that library's factory export.
 */
#include "platform/Automation.h"

#include "platform/Registry.h"
#include "platform/System.h"

#include <QMutex>

namespace qm {

namespace {

// Every Ole* entry point passes through here, so a Variant of any other type raises EOleError
// before any name is looked up.
DispatchPtr TargetOf(const Variant& object) {
  if (object.Type() != VarType::Dispatch)
    throw EOleError(QStringLiteral("Variant does not reference an automation object"));
  return object.AsDispatch();
}

// Process-wide map from a lower-cased ProgID to its factory; the mutex guards every read and write
// of factories.
struct ClassTable {
  QMutex mutex;
  QHash<QString, AutomationFactory> factories;  // keys in lower case
};

ClassTable& Classes() {
  static ClassTable table;
  return table;
}

DispatchPtr CreateFromRegistry(const QString& progId) {
  const RegistryFile registry = RegistryFile::Load();
  const auto library = registry.ReadString(kHKeyClassesRoot, progId, QStringLiteral("Library"));
  // A missing or empty Library value counts as an unknown ProgID and raises EOleSysError.
  if (!library || library->isEmpty()) throw EOleSysError(QStringLiteral("Invalid class string"));
  // Without a Factory value, the export name defaults to CreateAutomationObject.
  const QString factoryName =
      registry.ReadString(kHKeyClassesRoot, progId, QStringLiteral("Factory"))
          .value_or(QStringLiteral("CreateAutomationObject"));
  QString reason;
  std::unique_ptr<Library> lib = Library::Load(*library, &reason);
  if (!lib)
    throw EOleError(QStringLiteral("Cannot load the server of %1: %2").arg(progId, reason));
  auto factory = reinterpret_cast<AutomationFactoryExport>(
      lib->Symbol(factoryName.toUtf8().constData()));
  if (!factory)
    throw EOleError(QStringLiteral("The server of %1 has no export %2").arg(progId, factoryName));
  // In-process servers stay loaded for the life of the process, as their objects may.
  lib->Pin();
  // The factory receives the ProgID as a null-terminated UTF-16 string, which stays alive in id
  // for the duration of the call.
  const std::u16string id = progId.toStdU16String();
  Dispatch* object = factory(id.c_str());
  if (!object) throw EOleError(QStringLiteral("The server of %1 created no object").arg(progId));
  return DispatchPtr(object);
}

}  // namespace

// Takes args by reference so that out values the callee writes back reach the caller; OleCall
// passes a copy, so such changes are lost there.
Variant OleCallRef(const Variant& object, const QString& name, VariantList& args) {
  return TargetOf(object)->Invoke(name, InvokeKind::Method, args);
}

Variant OleCall(const Variant& object, const QString& name, VariantList args) {
  return OleCallRef(object, name, args);
}

Variant OleGet(const Variant& object, const QString& name, VariantList args) {
  return TargetOf(object)->Invoke(name, InvokeKind::PropertyGet, args);
}

// The new value travels as the only, and therefore last, argument of a property put.
void OlePut(const Variant& object, const QString& name, const Variant& value) {
  VariantList args{value};
  TargetOf(object)->Invoke(name, InvokeKind::PropertyPut, args);
}

EOleError UnknownNameError(const QString& name) {
  return EOleError(
      QStringLiteral("Method '%1' not supported by automation object").arg(name));
}

Variant AutomationObject::Invoke(const QString& name, InvokeKind kind, VariantList& args) {
  // Keys are stored lower-cased by AddMethod and AddProperty, so "Count" and "COUNT" find the same
  // entry.
  const QString key = name.toLower();
  switch (kind) {
    case InvokeKind::Method:
      if (auto it = methods_.constFind(key); it != methods_.constEnd()) return (*it)(args);
      // A property read may be written as a call without arguments.
      if (auto it = getters_.constFind(key); it != getters_.constEnd()) return (*it)(args);
      break;
    case InvokeKind::PropertyGet:
      if (auto it = getters_.constFind(key); it != getters_.constEnd()) return (*it)(args);
      if (auto it = methods_.constFind(key); it != methods_.constEnd()) return (*it)(args);
      break;
    case InvokeKind::PropertyPut:
      // A put with no arguments matches nothing. Otherwise the last argument is the value and any
      // earlier ones are indexes: args {2, "x"} calls the setter with value "x" and index {2}.
      if (auto it = setters_.constFind(key); it != setters_.constEnd() && !args.empty()) {
        const Variant value = args.back();
        VariantList index(args.begin(), args.end() - 1);
        (*it)(value, index);
        return Variant();
      }
      break;
  }
  // Reached for any name absent from the tables for this kind, including a put on a property that
  // has no setter.
  throw UnknownNameError(name);
}

void AutomationObject::AddMethod(const QString& name, Method method) {
  // insert replaces an earlier method of the same name, regardless of case.
  methods_.insert(name.toLower(), std::move(method));
}

void AutomationObject::AddProperty(const QString& name, Getter getter, Setter setter) {
  // Either part may be empty; a property registered without a setter can only be read.
  if (getter) getters_.insert(name.toLower(), std::move(getter));
  if (setter) setters_.insert(name.toLower(), std::move(setter));
}

void RegisterAutomationClass(const QString& progId, AutomationFactory factory) {
  ClassTable& table = Classes();
  QMutexLocker lock(&table.mutex);
  table.factories.insert(progId.toLower(), std::move(factory));
}

void UnregisterAutomationClass(const QString& progId) {
  ClassTable& table = Classes();
  QMutexLocker lock(&table.mutex);
  table.factories.remove(progId.toLower());
}

DispatchPtr CreateOleObject(const QString& progId) {
  AutomationFactory factory;
  {
    ClassTable& table = Classes();
    QMutexLocker lock(&table.mutex);
    // The factory is copied out under the lock and called after the lock is released, so a factory
    // may itself register or create classes without blocking on the non-recursive mutex.
    factory = table.factories.value(progId.toLower());
  }
  if (factory) {
    DispatchPtr object = factory(progId);
    // A registered factory that returns null raises an error; it does not fall back to the
    // registry.
    if (!object) throw EOleError(QStringLiteral("%1 created no object").arg(progId));
    return object;
  }
  return CreateFromRegistry(progId);
}

}  // namespace qm
