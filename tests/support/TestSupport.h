// Helpers shared by the tests: temporary folders and files, and a registry file for one test.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace qm {
class ScriptedDialogService;
}

namespace qm::test {

// Writes `content` (UTF-8) to `path`, creating folders; returns the path.
QString WriteFile(const QString& path, const QByteArray& content);
// The texts of the message dialogs a scripted dialog service has shown.
QStringList MessageTexts(const ScriptedDialogService& dialogs);
// A client configuration (CorvaneC.ini in the folder) of a workstation on a GB2312 database
// whose application server is reached by socket at localhost on the port; its screen is in
// GB2312 too, or in the code page given (950: BIG5).
void WriteSocketClientIni(const QString& clientFolder, int port, int uiCodePage = 936);
// Puts the demo company (its settings, programs, users without passwords, rights) into the
// application server's database of a server folder, as "qmx-appserver init --demo" does.
void SeedDemoDatabase(const QString& serverFolder);

// Points QMX_REGISTRY at a REGEDIT4 file with the given text for the life of the object.
class ScopedRegistry {
 public:
  explicit ScopedRegistry(const QString& regedit4Text);
  ~ScopedRegistry();
  QString Path() const;

 private:
  QTemporaryDir dir_;
  QByteArray previous_;
  bool hadPrevious_;
};

// Sets an environment variable for the life of the object, restoring the old value.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const QString& value);
  ~ScopedEnv();

 private:
  const char* name_;
  QByteArray previous_;
  bool hadPrevious_;
};

}  // namespace qm::test

// Readable QString values in GoogleTest failure messages.
#include <ostream>
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

#include "platform/Automation.h"

#include <QStringList>

namespace qm::test {

// A platform installation for one test: a client and a server folder in a temporary
// directory, the registry stand-in pointing at them, the application server's module object
// registered for local mode (bin/ReportCounterS.so) on a database with the demo company, and a
// client configuration.
class PlatformFixture {
 public:
  // `clientIni` is the text of CorvaneC.ini; by default a Chinese (GB2312) workstation.
  explicit PlatformFixture(
      const QString& clientIni = QStringLiteral("[CodePage]\nUICodePage=936\nDBCodePage=936\n"));
  ~PlatformFixture();
  QString ClientFolder() const;
  QString ServerFolder() const;
  // Registers an automation class of a library of the build's bin folder.
  void AddClass(const QString& progId, const QString& library, const QString& factory);
  // Adds keys in REGEDIT4 text ("[HKEY_...\\Key]" lines and their values) to the registry.
  void AddRegistry(const QString& regedit4Keys);

 private:
  QTemporaryDir dir_;
  QString registryText_;
  std::unique_ptr<ScopedRegistry> registry_;
  std::unique_ptr<ScopedEnv> serverPlatform_;
};

// A host automation object for tests: GetMessage answers "<type>;<number> %s %s" so that
// arguments stay visible, and the calls it received are recorded as "Name(arg,arg)".
class TestHost final : public AutomationObject {
 public:
  TestHost();
  // A host service (Com_Validator, Com_Counter, Com_F2Window) answering with `object`.
  void AddService(const QString& name, const Variant& object);
  QStringList Calls;
  int ProductId = 3;
  QString SessionTicket;  // what GetSessionTicket answers
  QString MessageText;  // when set, GetMessage answers it for every code
};

// An automation object whose methods the test gives it.
class ScriptedObject final : public AutomationObject {
 public:
  void On(const QString& name, Method method) { AddMethod(name, std::move(method)); }
};

}  // namespace qm::test

#include "platform/Errors.h"
#include "platform/widgets/Forms.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace qm::test {

// The message of the exception a call raises ("<no error>" when it raises none), and its class
// name when asked.
template <typename Call>
QString ErrorOf(Call call, QString* className = nullptr) {
  try {
    call();
  } catch (const Exception& e) {
    if (className) *className = QString::fromLatin1(e.ClassName());
    return e.Message();
  }
  return QStringLiteral("<no error>");
}

// A 400 x 300 form for control tests, freed after each test, that can be shown as the active
// window and give a control the focus.
class FormTest : public testing::Test {
 protected:
  void SetUp() override {
    form = CreateForm<TForm>(nullptr);
    form->SetBounds(0, 0, 400, 300);
  }
  void TearDown() override {
    if (form) form->Free();
  }
  void ShowActive() {
    form->show();
    QApplication::setActiveWindow(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  }
  void Focus(TWinControl* control) {
    control->SetFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return control->Focused(); }, 2000));
  }

  QPointer<TForm> form;
};

}  // namespace qm::test
