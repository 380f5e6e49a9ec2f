/*
 * Implements the shared fuzz helpers. An InputReader consumes the input from the front, with each
 * call advancing data_ and shrinking size_, so the order of Byte, Int32, Field and Rest calls
 * decides which bytes each one gets. Input files live in anonymous memory and are reached through
 * their descriptor path. The scratch folder, application and dialogs are built once per process by
 * function-local statics.
 */
#include "fuzz/FuzzSupport.h"

#include "platform/widgets/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace qm::fuzz {

int InputReader::Byte() {
  if (size_ == 0) return 0;
  --size_;
  return *data_++;
}

int InputReader::Int32() {
  std::uint32_t value = 0;
  // Byte i is shifted by 8*i, so the bytes 01 02 then two past the end give 0x0201 = 513.
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(Byte()) << (8 * i);
  return static_cast<int>(value);
}

QByteArray InputReader::FieldBytes() {
  std::size_t length = 0;
  while (length < size_ && data_[length] != 0) ++length;
  QByteArray field(reinterpret_cast<const char*>(data_), static_cast<qsizetype>(length));
  // The zero terminator is consumed only when one was found: "ab\0c" yields "ab" and leaves "c".
  const std::size_t used = length < size_ ? length + 1 : length;
  data_ += used;
  size_ -= used;
  return field;
}

QString InputReader::Field() { return QString::fromUtf8(FieldBytes()); }

QByteArray InputReader::RestBytes() {
  QByteArray rest(reinterpret_cast<const char*>(data_), static_cast<qsizetype>(size_));
  data_ += size_;
  size_ = 0;
  return rest;
}

QString InputReader::Rest() { return QString::fromUtf8(RestBytes()); }

int CodePageOf(int choice) {
  static constexpr int kCodePages[] = {936, 950, 1252, 65001};
  // The cast to unsigned keeps a negative choice inside the table.
  return kCodePages[static_cast<unsigned>(choice) % std::size(kCodePages)];
}

void SetSystemCodePage(int codePage) {
  ::setenv("QMX_ANSI_CODEPAGE", QByteArray::number(codePage).constData(), 1);
}

InputFile::InputFile(const QByteArray& bytes) {
  fd_ = ::memfd_create("qm-fuzz-input", MFD_CLOEXEC);
  if (fd_ < 0) std::abort();
  qsizetype written = 0;
  // A write may be partial, so this loops until every byte is in; a failed write aborts.
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.constData() + written,
                              static_cast<std::size_t>(bytes.size() - written));
    if (n <= 0) std::abort();
    written += n;
  }
  // The path stays valid only while fd_ is open, and the destructor closes it.
  path_ = QStringLiteral("/proc/self/fd/%1").arg(fd_);
}

InputFile::~InputFile() { ::close(fd_); }

QString ScratchFolder() {
  static const auto folder = [] {
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                   : QDir::tempPath();
    auto dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/qm-fuzz-XXXXXX"));
    if (!dir->isValid()) std::abort();
    return dir;
  }();
  return folder->path() + QLatin1Char('/');
}

void StartApplication() {
  static const bool started = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    // Kept for the life of the process, where the leak check finds them.
    static QApplication* application = new QApplication(argc, argv);
    static ScopedScriptedDialogs* dialogs = new ScopedScriptedDialogs();
    return application && dialogs;
  }();
  (void)started;
}

void ProcessPendingEvents() {
  QCoreApplication::sendPostedEvents();
  // The plain call does not deliver deferred deletions, so they are requested by type.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace qm::fuzz
