// The file information of a program update, as the update source serves it: any text gives
// a stamp, a folder and a seal (each possibly empty), and the seal is checked against an
// archive and the client's public key without ever being taken when it is not the source's.
#include "environment/QMDownLoadNewFileU.h"
#include "fuzz/FuzzSupport.h"

#include <QFile>

#include <sodium.h>

#include <cstdint>
#include <cstdlib>

namespace {

using namespace qm;

struct Source {
  QString archive;
  QString publicKey;
};

// An archive on disk and the public key of a source that never sealed it with these inputs.
const Source& UpdateSource() {
  static const Source source = [] {
    if (sodium_init() < 0) std::abort();
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publicKey, secretKey);
    Source s;
    s.archive = fuzz::ScratchFolder() + QStringLiteral("EXGR05S.so.zip");
    QFile file(s.archive);
    if (!file.open(QIODevice::WriteOnly) || file.write("PK\x05\x06 not much of an archive") < 0)
      std::abort();
    s.publicKey = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(publicKey), sizeof publicKey).toHex());
    return s;
  }();
  return source;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data),
                                         static_cast<qsizetype>(size));
  const TFileInformation info = ParseFileInformation(text);
  if (!info.SourceFolder.isEmpty() && !info.SourceFolder.endsWith(QLatin1Char('\\')))
    std::abort();
  const Source& source = UpdateSource();
  // The random key was never used to seal anything: no seal may pass.
  if (SealFault(source.archive, QStringLiteral("EXGR05S.so"), info.Modify, info.Seal,
                source.publicKey)
          .isEmpty())
    std::abort();
  return 0;
}
