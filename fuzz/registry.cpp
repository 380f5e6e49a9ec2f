// The registry stand-in's reader: any file, in any encoding, reads as some registry (lines that
// do not parse are skipped) and answers every question.
//
// Input: one byte choosing the system ANSI code page, then the file.
#include "fuzz/FuzzSupport.h"
#include "platform/Registry.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qm;
  fuzz::InputReader input(data, size);
  fuzz::SetSystemCodePage(fuzz::CodePageOf(input.Byte()));
  const QByteArray bytes = input.RestBytes();
  const fuzz::InputFile file(bytes);
  const RegistryFile fromFile = RegistryFile::Load(file.Path());
  const RegistryFile fromText = RegistryFile::Parse(QString::fromUtf8(bytes));
  for (const RegistryFile* registry : {&fromFile, &fromText}) {
    for (const QString& hive : {kHKeyLocalMachine, kHKeyClassesRoot, QStringLiteral("HKLM")}) {
      for (const QString& key : {QStringLiteral("Software\\QMX\\Corvane"),
                                 QStringLiteral("Software\\NORL\\Ravelwick"),
                                 QStringLiteral("QueueManagerC.Class1"), QString()}) {
        registry->KeyExists(hive, key);
        for (const QString& name : {QStringLiteral("ClientPath"), QStringLiteral("GoAhead"),
                                    QStringLiteral("Library"), QStringLiteral("@"), QString()})
          registry->ReadString(hive, key, name);
      }
    }
  }
  return 0;
}
