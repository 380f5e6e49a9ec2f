// The text an update archive's seal signs, shared by the update source that makes seals and
// the workstation that checks them: the file name in lower case, the modification stamp and the
// archive's SHA-256 (lower-case hex), each on a line of its own.
#pragma once

#include <QString>

namespace qm {

inline QString SealedText(const QString& fileName, const QString& stamp, const QString& sha256) {
  return fileName.toLower() + QLatin1Char('\n') + stamp + QLatin1Char('\n') + sha256.toLower();
}

}  // namespace qm
