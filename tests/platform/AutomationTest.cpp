/*
 * Tests the automation layer: objects derived from AutomationObject register named methods and
 * properties as lambdas, and OleCall, OleGet, OlePut and OleCallRef dispatch to them by name
 * without regard to case. Arguments travel in a mutable VariantList, so a callee's writes reach
 * the caller. CreateOleObject makes objects from a ProgID, either through a factory registered in
 * this process or from a library and factory named in a scoped registry. Failures raise EOleError
 * or EOleSysError, which ErrorOf reports by message and class name.
 */
#include "platform/Automation.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>

namespace qm {
namespace {

// A counter object written the usual way: named methods and properties.
class Counter final : public AutomationObject {
 public:
  Counter() {
    // Increments before returning, so the first call on a new counter returns 1.
    AddMethod(QStringLiteral("Next"), [this](VariantList&) { return Variant(++value_); });
    // Writes the doubled first argument back into it and returns the old value.
    AddMethod(QStringLiteral("DoubleIt"), [](VariantList& args) {
      const Variant old = args.at(0);
      args[0] = Variant(old.ToInt() * 2);
      return old;
    });
    // A property with a getter and a setter; the setter gets the new value and the remaining
    // arguments.
    AddProperty(
        QStringLiteral("Value"), [this](VariantList&) { return Variant(value_); },
        [this](const Variant& v, VariantList&) { value_ = v.ToInt(); });
    // Has only a getter, so a put on it is refused like an unknown name.
    AddProperty(QStringLiteral("ReadOnly"), [](VariantList&) { return Variant("fixed"); });
    // An indexed property: the index comes before the value.
    AddProperty(
        QStringLiteral("Cell"), [this](VariantList& args) { return cells_[args.at(0).ToInt()]; },
        [this](const Variant& v, VariantList& args) { cells_[args.at(0).ToInt()] = v; });
  }

 private:
  int value_ = 0;
  Variant cells_[3];
};

// Each call wraps a new Counter with value_ 0 in a Variant, so tests do not share counts.
Variant NewCounter() { return Variant(DispatchPtr(std::make_shared<Counter>())); }

using test::ErrorOf;

TEST(AutomationObject, FindsMethodsAndPropertiesWithoutRegardToCase) {
  const Variant counter = NewCounter();
  // Next gives 1, then NEXT gives 2, Value reads 2, the put sets 40, and Next then gives 41.
  EXPECT_EQ(OleCall(counter, QStringLiteral("next")).ToInt(), 1);
  EXPECT_EQ(OleCall(counter, QStringLiteral("NEXT")).ToInt(), 2);
  EXPECT_EQ(OleGet(counter, QStringLiteral("vALUE")).ToInt(), 2);
  OlePut(counter, QStringLiteral("value"), 40);
  EXPECT_EQ(OleCall(counter, QStringLiteral("Next")).ToInt(), 41);
  EXPECT_EQ(OleCall(counter, QStringLiteral("Value")).ToInt(), 41)
      << "a property can be read with the call syntax";
  VariantList put{1, "one"};
  // Invoke with PropertyPut directly: the index 1 comes first and the value "one" last, as Cell's
  // setter reads them.
  counter.AsDispatch()->Invoke(QStringLiteral("cell"), InvokeKind::PropertyPut, put);
  EXPECT_EQ(OleGet(counter, QStringLiteral("Cell"), {1}).ToString(), QStringLiteral("one"));
}

TEST(AutomationObject, CallerSeesArgumentsChangedByTheCallee) {
  const Variant counter = NewCounter();
  VariantList args{21};
  // DoubleIt returns the old 21 and writes 42 into args; the second call returns 42 and writes 84.
  EXPECT_EQ(OleCallRef(counter, QStringLiteral("DoubleIt"), args).ToInt(), 21);
  EXPECT_EQ(args.at(0).ToInt(), 42);
  EXPECT_EQ(OleCallRef(counter, QStringLiteral("doubleit"), args).ToInt(), 42);
  EXPECT_EQ(args.at(0).ToInt(), 84);
}

TEST(AutomationObject, UnknownNamesRaise) {
  const Variant counter = NewCounter();
  const struct {
    const char* name;
    std::function<void()> call;
    QString message;
  } cases[] = {
      {"unknown method", [&] { OleCall(counter, QStringLiteral("Frobnicate")); },
       "Method 'Frobnicate' not supported by automation object"},
      {"unknown property", [&] { OleGet(counter, QStringLiteral("Colour")); },
       "Method 'Colour' not supported by automation object"},
      {"write to a read-only property", [&] { OlePut(counter, QStringLiteral("ReadOnly"), 1); },
       "Method 'ReadOnly' not supported by automation object"},
      {"method called as a put", [&] { OlePut(counter, QStringLiteral("Next"), 1); },
       "Method 'Next' not supported by automation object"},
  };
  // Every failure, including a put on a read-only property or on a method, raises EOleError with
  // the same message.
  for (const auto& c : cases) {
    QString className;
    EXPECT_EQ(ErrorOf(c.call, &className), c.message) << c.name;
    EXPECT_EQ(className, QStringLiteral("EOleError")) << c.name;
  }
}

TEST(AutomationCalls, RaiseOnAVariantWithoutAnObject) {
  // An empty variant, a null, a number and a string, none of which holds an object.
  for (const Variant& notAnObject : {Variant(), Variant::Null(), Variant(5), Variant("x")}) {
    QString className;
    ErrorOf([&] { OleCall(notAnObject, QStringLiteral("Next")); }, &className);
    EXPECT_EQ(className, QStringLiteral("EOleError"));
    className.clear();
    ErrorOf([&] { OlePut(notAnObject, QStringLiteral("Value"), 1); }, &className);
    EXPECT_EQ(className, QStringLiteral("EOleError"));
  }
}

TEST(CreateOleObject, CreatesClassesRegisteredInThisProcess) {
  QString createdFor;
  // The factory receives the ProgID as the caller spelled it, and the lookup below finds it
  // without regard to case.
  RegisterAutomationClass(QStringLiteral("Test.Counter"), [&](const QString& progId) {
    createdFor = progId;
    return std::make_shared<Counter>();
  });
  const Variant object(CreateOleObject(QStringLiteral("test.COUNTER")));
  EXPECT_EQ(createdFor, QStringLiteral("test.COUNTER"));
  EXPECT_EQ(OleCall(object, QStringLiteral("Next")).ToInt(), 1);
  // Compares the DispatchPtr values, so two creations must give two different objects.
  EXPECT_NE(CreateOleObject(QStringLiteral("Test.Counter")), object.AsDispatch())
      << "every creation makes a new object";

  // A factory that returns a null pointer makes creation raise EOleError.
  RegisterAutomationClass(QStringLiteral("Test.Nothing"), [](const QString&) {
    return DispatchPtr();
  });
  QString className;
  ErrorOf([] { CreateOleObject(QStringLiteral("Test.Nothing")); }, &className);
  EXPECT_EQ(className, QStringLiteral("EOleError"));

  // Unregistering also ignores case; afterwards the ProgID is unknown and raises EOleSysError.
  UnregisterAutomationClass(QStringLiteral("TEST.counter"));
  UnregisterAutomationClass(QStringLiteral("Test.Nothing"));
  EXPECT_EQ(ErrorOf([] { CreateOleObject(QStringLiteral("Test.Counter")); }, &className),
            QStringLiteral("Invalid class string"));
  EXPECT_EQ(className, QStringLiteral("EOleSysError"));
}

// Builds one REGEDIT4 key section; backslashes in the library path are doubled, as registry files
// need (C:\x becomes C:\\x), and an empty library or factory leaves that value out.
QString ServerEntry(const QString& progId, const QString& library, const QString& factory) {
  QString entry = QStringLiteral("[HKEY_CLASSES_ROOT\\%1]\n").arg(progId);
  QString escaped = library;
  escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
  if (!library.isEmpty()) entry += QStringLiteral("\"Library\"=\"%1\"\n").arg(escaped);
  if (!factory.isEmpty()) entry += QStringLiteral("\"Factory\"=\"%1\"\n").arg(factory);
  return entry;
}

TEST(CreateOleObject, CreatesObjectsFromALibraryNamedInTheRegistry) {
  // Made absolute, so one entry names the library by file name alone and the other by its full
  // path.
  const QString libraryPath = QFileInfo(QStringLiteral(QM_TEST_LIB_PATH)).absoluteFilePath();
  const test::ScopedRegistry registry(
      QStringLiteral("REGEDIT4\n\n") +
      ServerEntry(QStringLiteral("Test.Object"), QStringLiteral("QmTestLib.dll"),
                  QStringLiteral("CreateTestObject")) +
      ServerEntry(QStringLiteral("Test.ByPath"), libraryPath,
                  QStringLiteral("CreateTestObject")));
  // The second ProgID is in lower case; CreatedAs returns it as given.
  for (const QString& progId : {QStringLiteral("Test.Object"), QStringLiteral("test.bypath")}) {
    const Variant object(CreateOleObject(progId));
    EXPECT_EQ(OleCall(object, QStringLiteral("CreatedAs")).ToString(), progId);
    VariantList args{40, 2};
    // addto returns true and adds the second argument into the first: 40 plus 2 gives 42.
    EXPECT_TRUE(OleCallRef(object, QStringLiteral("addto"), args).ToBool());
    EXPECT_EQ(args.at(0).ToInt(), 42) << "by-reference argument across the library";
    EXPECT_EQ(OleGet(object, QStringLiteral("Caption")).ToString(), QStringLiteral("initial"));
    OlePut(object, QStringLiteral("caption"), "changed");
    EXPECT_EQ(OleGet(object, QStringLiteral("CAPTION")).ToString(), QStringLiteral("changed"));
    EXPECT_EQ(ErrorOf([&] { OleCall(object, QStringLiteral("Missing")); }),
              QStringLiteral("Method 'Missing' not supported by automation object"))
        << "an error raised inside the library reaches the caller";
  }
}

TEST(CreateOleObject, ReportsRegistryEntriesThatCannotServe) {
  const test::ScopedRegistry registry(
      QStringLiteral("REGEDIT4\n") +
      ServerEntry(QStringLiteral("Test.NoLibrary"), QStringLiteral("NoSuchQmServer.dll"),
                  QStringLiteral("CreateTestObject")) +
      ServerEntry(QStringLiteral("Test.NoFactory"), QStringLiteral("QmTestLib.dll"),
                  QStringLiteral("NoSuchFactory")) +
      ServerEntry(QStringLiteral("Test.DefaultFactory"), QStringLiteral("QmTestLib.dll"), {}) +
      ServerEntry(QStringLiteral("Test.EmptyEntry"), {}, {}));
  // A missing library or factory raises EOleError naming it; an entry with neither value raises
  // the same EOleSysError as an unknown ProgID.
  const struct {
    const char* progId;
    const char* className;
    const char* messageMentions;
  } cases[] = {
      {"Test.NoLibrary", "EOleError", "NoSuchQmServer"},
      {"Test.NoFactory", "EOleError", "NoSuchFactory"},
      {"Test.DefaultFactory", "EOleError", "CreateAutomationObject"},
      {"Test.EmptyEntry", "EOleSysError", "Invalid class string"},
      {"Test.Unknown", "EOleSysError", "Invalid class string"},
  };
  for (const auto& c : cases) {
    QString className;
    const QString message =
        ErrorOf([&] { CreateOleObject(QString::fromLatin1(c.progId)); }, &className);
    EXPECT_EQ(className, QString::fromLatin1(c.className)) << c.progId;
    EXPECT_TRUE(message.contains(QString::fromLatin1(c.messageMentions)))
        << c.progId << ": " << message.toStdString();
  }
}

}  // namespace
}  // namespace qm
