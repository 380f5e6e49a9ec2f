#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qm::test {

QString WriteFile(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return QString();
  file.write(content);
  return path;
}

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

ScopedRegistry::ScopedRegistry(const QString& regedit4Text)
    : previous_(qgetenv("QMX_REGISTRY")), hadPrevious_(qEnvironmentVariableIsSet("QMX_REGISTRY")) {
  WriteFile(Path(), regedit4Text.toUtf8());
  qputenv("QMX_REGISTRY", Path().toUtf8());
}

ScopedRegistry::~ScopedRegistry() {
  if (hadPrevious_)
    qputenv("QMX_REGISTRY", previous_);
  else
    qunsetenv("QMX_REGISTRY");
}

QString ScopedRegistry::Path() const { return dir_.filePath(QStringLiteral("registry.reg")); }

}  // namespace qm::test
