// The settings readers: a client or server settings file of any bytes, in any of the code pages
// a workstation runs in, is read with the profile rules and gives the installation's values or
// their defaults, never a crash.
//
// Input: one byte choosing the system ANSI code page, then the file, which serves as both
// CorvaneC.ini and CorvaneS.ini of an installation whose registry names it.
#include "environment/CorvaneINI.h"
#include "fuzz/FuzzSupport.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>

namespace {

using namespace qm;

// The installation: a registry naming one folder as client and server platform folder. A file
// named "Log" keeps the alert logs (a password that is not hex is reported) from growing there.
QString Installation() {
  static const QString folder = [] {
    const QString platform = fuzz::ScratchFolder() + QStringLiteral("platform/");
    QDir().mkpath(platform);
    QFile log(platform + QStringLiteral("Log"));
    if (!log.open(QIODevice::WriteOnly)) std::abort();
    QFile registry(fuzz::ScratchFolder() + QStringLiteral("registry.reg"));
    if (!registry.open(QIODevice::WriteOnly)) std::abort();
    registry.write(QStringLiteral("REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\QMX\\Corvane]\r\n"
                                  "\"ClientPath\"=\"%1\"\r\n\"ServerPath\"=\"%1\"\r\n")
                       .arg(platform)
                       .toUtf8());
    ::setenv("QMX_REGISTRY", QFile::encodeName(registry.fileName()).constData(), 1);
    return platform;
  }();
  return folder;
}

void Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader input(data, size);
  fuzz::SetSystemCodePage(fuzz::CodePageOf(input.Byte()));
  const QByteArray bytes = input.RestBytes();
  const QString folder = Installation();
  Write(folder + QStringLiteral("CorvaneC.ini"), bytes);
  Write(folder + QStringLiteral("CorvaneS.ini"), bytes);

  const TProfileFile profile(folder + QStringLiteral("CorvaneC.ini"));
  for (const char* section : {"CodePage", "WorkDLLPath", "DBE Setting", ""}) {
    profile.SectionValues(section);
    for (const char* key : {"UICodePage", "ServerPort", "XXXXXX", ""}) {
      profile.ReadString(section, key, QStringLiteral("default"));
      profile.ReadInteger(section, key, 7);
    }
  }
  TCorvaneIniC client;
  TCorvaneIniS server;
  return 0;
}
