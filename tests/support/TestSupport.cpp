/*
 * Builds what tests stand on: written files and client settings, environment variables and a
 * REGEDIT4 registry file set for an object's life and restored after, a platform install
 * (PlatformFixture) joining these with a seeded demo database, and a host automation object
 * recording its calls. PlatformFixture keeps its whole registry text and replaces its
 * ScopedRegistry whenever keys are added.
 */
#include "tests/support/TestSupport.h"

#include "peers/appserver/AppServerStore.h"
#include "platform/widgets/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qm::test {

// Makes the parent folders first; answers an empty string when the file cannot be opened.
QString WriteFile(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return QString();
  file.write(content);
  return path;
}

QStringList MessageTexts(const ScriptedDialogService& dialogs) {
  QStringList texts;
  for (const auto& m : dialogs.Messages()) texts << m.Text;
  return texts;
}

// The first arg() fills %1 and the second %2. With port 5000 and code page 950 this gives
// UICodePage=950 and ServerPort=5000, with DBCodePage fixed at 936.
void WriteSocketClientIni(const QString& clientFolder, int port, int uiCodePage) {
  WriteFile(clientFolder + QStringLiteral("CorvaneC.ini"),
            QStringLiteral("[CodePage]\nUICodePage=%2\nDBCodePage=936\n"
                           "[Server Information]\nComputerName=localhost\nServerPort=%1\n")
                .arg(port)
                .arg(uiCodePage)
                .toUtf8());
}

void SeedDemoDatabase(const QString& serverFolder) {
  appserver::AppServerStore(serverFolder).SeedDemo();
}

// The old value and whether it existed are taken before qputenv, so the destructor can tell an
// unset variable from an empty one.
ScopedEnv::ScopedEnv(const char* name, const QString& value)
    : name_(name), previous_(qgetenv(name)), hadPrevious_(qEnvironmentVariableIsSet(name)) {
  qputenv(name, value.toUtf8());
}

ScopedEnv::~ScopedEnv() {
  if (hadPrevious_)
    qputenv(name_, previous_);
  else
    qunsetenv(name_);
}

// dir_ is declared first, so the temporary folder exists before Path() is used; the old
// QMX_REGISTRY is captured before it is overwritten.
ScopedRegistry::ScopedRegistry(const QString& regedit4Text)
    : previous_(qgetenv("QMX_REGISTRY")), hadPrevious_(qEnvironmentVariableIsSet("QMX_REGISTRY")) {
  WriteFile(Path(), regedit4Text.toUtf8());
  qputenv("QMX_REGISTRY", Path().toUtf8());
}

// The folder and its file are removed with dir_ only after the variable has been put back.
ScopedRegistry::~ScopedRegistry() {
  if (hadPrevious_)
    qputenv("QMX_REGISTRY", previous_);
  else
    qunsetenv("QMX_REGISTRY");
}

QString ScopedRegistry::Path() const { return dir_.filePath(QStringLiteral("registry.reg")); }

}  // namespace qm::test

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace qm::test {

namespace {
// Client and server paths appear in the registry in backslash form, e.g. "/tmp/a/client/" becomes
// "\tmp\a\client\".
QString Windows(const QString& path) { return QString(path).replace(QLatin1Char('/'), QLatin1Char('\\')); }

// Nested arrays are described recursively, so an array holding 1 and an array of 2 and 3 reads
// "[1,[2,3]]".
QString Describe(const Variant& v) {
  if (!v.IsArray()) return VarToStr(v);
  QStringList cells;
  for (int i = 0; i < v.CellCount(); ++i) cells << Describe(v.Cell(i));
  return QLatin1Char('[') + cells.join(QLatin1Char(',')) + QLatin1Char(']');
}
}  // namespace

// Order: folders, optional CorvaneC.ini, registry, QMX_SERVER_PLATFORM, and the demo seeding of
// the server folder last.
PlatformFixture::PlatformFixture(const QString& clientIni) {
  QDir().mkpath(ClientFolder());
  QDir().mkpath(ServerFolder());
  if (!clientIni.isEmpty()) WriteFile(ClientFolder() + "CorvaneC.ini", clientIni.toUtf8());
  const QString library = QCoreApplication::applicationDirPath() + "/../bin/ReportCounterS.so";
  // Backslashes are doubled because REGEDIT4 string values escape them; the library path keeps its
  // forward slashes.
  const QString reg = QStringLiteral(
      "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\QMX\\Corvane]\n"
      "\"ClientPath\"=\"%1\"\n\"ServerPath\"=\"%2\"\n\n"
      "[HKEY_CLASSES_ROOT\\ReportCounterS.dmReportCounter]\n"
      "\"Library\"=\"%3\"\n\"Factory\"=\"CreateReportCounterS\"\n")
      .arg(Windows(ClientFolder()).replace("\\", "\\\\"), Windows(ServerFolder()).replace("\\", "\\\\"),
           QFileInfo(library).absoluteFilePath());
  // Kept so AddRegistry can append keys and write the whole file again.
  registryText_ = reg;
  registry_ = std::make_unique<ScopedRegistry>(reg);
  serverPlatform_ = std::make_unique<ScopedEnv>("QMX_SERVER_PLATFORM", ServerFolder());
  SeedDemoDatabase(ServerFolder());
}

void PlatformFixture::AddClass(const QString& progId, const QString& library,
                               const QString& factory) {
  const QString path = QFileInfo(QCoreApplication::applicationDirPath() + "/../bin/" + library)
                           .absoluteFilePath();
  AddRegistry(QStringLiteral("[HKEY_CLASSES_ROOT\\%1]\n\"Library\"=\"%2\"\n\"Factory\"=\"%3\"\n")
                  .arg(progId, path, factory));
}

void PlatformFixture::AddRegistry(const QString& regedit4Keys) {
  registryText_ += QLatin1Char('\n') + regedit4Keys;
  // The old ScopedRegistry is destroyed first so it restores QMX_REGISTRY before the new one
  // records the previous value; otherwise the new one would later restore a path inside a deleted
  // folder.
  registry_.reset();
  registry_ = std::make_unique<ScopedRegistry>(registryText_);
}

PlatformFixture::~PlatformFixture() = default;

// Both end in "/" so callers append file names directly, as with "CorvaneC.ini".
QString PlatformFixture::ClientFolder() const { return dir_.filePath("client") + "/"; }
QString PlatformFixture::ServerFolder() const { return dir_.filePath("server") + "/"; }

TestHost::TestHost() {
  // Expects at least two arguments: "E" and 12 are recorded as "GetMessage(E,12)" and answered
  // with "E;12 %s %s" unless MessageText is set.
  AddMethod("GetMessage", [this](VariantList& args) -> Variant {
    Calls << "GetMessage(" + VarToStr(args.at(0)) + "," + VarToStr(args.at(1)) + ")";
    if (!MessageText.isEmpty()) return MessageText;
    return VarToStr(args.at(0)) + ";" + VarToStr(args.at(1)) + " %s %s";
  });
  AddMethod("CallHelp", [this](VariantList& args) -> Variant {
    // Describe makes an array argument's cells readable in the record.
    Calls << "CallHelp(" + Describe(args.at(0)) + ")";
    return Variant();
  });
  AddProperty("ProductID", [this](VariantList&) { return Variant(ProductId); });
  AddMethod("GetSessionTicket", [this](VariantList&) { return Variant(SessionTicket); });
}

void TestHost::AddService(const QString& name, const Variant& object) {
  // The object is captured by value, and every call answers that same value.
  AddMethod(name, [object](VariantList&) { return object; });
}

}  // namespace qm::test
