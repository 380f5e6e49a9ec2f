// What the fuzz targets share: reading the input in fields, handing it to readers that take a
// file, and the one application that targets with widgets need.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace qm::fuzz {

// The input taken from the front: single bytes for choices, then texts.
class InputReader {
 public:
  InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // The next byte; 0 once the input is used up.
  int Byte();
  // The next four bytes as a signed number (little-endian; missing bytes count as 0).
  int Int32();
  // The bytes up to the next zero byte (which is dropped) or the end.
  QByteArray FieldBytes();
  // FieldBytes read as UTF-8 (malformed sequences become U+FFFD).
  QString Field();
  // Whatever is left.
  QByteArray RestBytes();
  QString Rest();

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// One of the code pages a workstation runs in, chosen by a byte.
int CodePageOf(int choice);
// Sets the system ANSI code page that readers of narrow text fall back to.
void SetSystemCodePage(int codePage);

// A file that holds the given bytes for the life of the object, in memory.
class InputFile {
 public:
  explicit InputFile(const QByteArray& bytes);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  QString Path() const { return path_; }

 private:
  int fd_ = -1;
  QString path_;
};

// A folder for the life of the process, below /dev/shm when there is one; ends in "/".
QString ScratchFolder();

// Starts the process's QApplication on the offscreen platform, once, with the scripted dialog
// service installed, so that a message never waits for a user.
void StartApplication();
// Delivers the events the last input left posted, deferred deletions included, so that nothing
// piles up from one input to the next.
void ProcessPendingEvents();

}  // namespace qm::fuzz
