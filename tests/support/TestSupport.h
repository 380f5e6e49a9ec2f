// Helpers shared by the tests: temporary folders and files, and a registry file for one test.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace qm::test {

// Writes `content` (UTF-8) to `path`, creating folders; returns the path.
QString WriteFile(const QString& path, const QByteArray& content);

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
