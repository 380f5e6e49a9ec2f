/*
 * Fetches update archives over HTTP and unpacks them, behind three C entry points that answer 1
 * for success and 0 for failure, writing a UTF-8 reason into the caller's error buffer on failure.
 * CompareFileToDown compares a local file's modification time with a UTC stamp. QMDownLoadFileEx
 * stores the fetched body through QSaveFile, and a qm::Exception from the fetch becomes a failure
 * return. UnZipFilesOrDir checks every entry and writes each file to its own pending QSaveFile. It
 * commits them only after the last entry is read, then sets their times from the archive comment
 * or the entry's own time.
 */
#include "peers/QMDownLoad/QMDownLoad.h"

#include "platform/WebRequest.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimeZone>

#include <zip.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Matches the error[256] buffer the caller passes.
constexpr int kErrorSize = 256;
const QString kStampFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// A null argument reads as an empty text.
QString Text(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

// Writes the reason, cut to the buffer, and answers failure.
int Fail(char* error, const QString& reason) {
  // A null error buffer is allowed; the reason is cut to 255 bytes plus the terminator.
  if (error) {
    const QByteArray bytes = reason.toUtf8().left(kErrorSize - 1);
    std::memcpy(error, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    error[bytes.size()] = '\0';
  }
  return 0;
}

QDateTime StampTime(const QString& stamp) {
  QDateTime time = QDateTime::fromString(stamp.trimmed(), kStampFormat);
  // fromString reads the text as local time; setTimeZone keeps the same clock reading and marks it
  // as UTC instead of converting it.
  if (time.isValid()) time.setTimeZone(QTimeZone::utc());
  return time;
}

// An entry name that stays inside the target folder: relative, without "..", "." or empty
// parts, without a drive or backslashes.
bool SafeEntryName(const QString& name) {
  // ':' rules out drive-like names such as "C:x", and a backslash could act as a separator when
  // the archive was made elsewhere.
  if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
      name.contains(QLatin1Char(':')))
    return false;
  const QStringList parts = name.split(QLatin1Char('/'));
  for (int i = 0; i < parts.size(); ++i) {
    const QString& part = parts[i];
    if (part == QLatin1String("..") || part == QLatin1String(".")) return false;
    // "a//b" is refused, while "dir/" passes because its empty last part marks a folder.
    if (part.isEmpty() && i != parts.size() - 1) return false;  // "a//b"; a trailing "/" is a folder
  }
  return true;
}

// Whether the entry is a symbolic link (Unix mode in its external attributes).
bool IsLink(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
  constexpr zip_uint32_t kTypeMask = 0170000, kLink = 0120000;
  // The high 16 bits hold the Unix st_mode, and this is its symbolic-link file type.
  return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & kTypeMask) == kLink;
}

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// One file written beside its target, waiting to take its place.
struct PendingFile {
  std::unique_ptr<QSaveFile> File;
  QDateTime Time;
};

}  // namespace

extern "C" int CompareFileToDown(const char* stamp, const char* localFile) {
  const QDateTime wanted = StampTime(Text(stamp));
  if (!wanted.isValid()) return 0;
  const QFileInfo local(Text(localFile));
  if (!local.exists()) return 1;
  // Both sides are whole UTC seconds, so a file modified at 10:00:00.700 matches the stamp "…
  // 10:00:00" and answers 0.
  return local.lastModified().toUTC().toSecsSinceEpoch() != wanted.toSecsSinceEpoch() ? 1 : 0;
}

extern "C" int QMDownLoadFileEx(int, const char* address, const char*, const char* timeout,
                                const char* remoteArchive, const char* tempArchive, char**,
                                char* error, void**, bool) {
  QString url = Text(address) + Text(remoteArchive);
  url.replace(QLatin1Char('\\'), QLatin1Char('/'));
  const QString target = Text(tempArchive);
  if (target.isEmpty()) return Fail(error, QStringLiteral("no name to store the archive under"));
  bool numeric = false;
  const int seconds = Text(timeout).toInt(&numeric);
  try {
    // For example, a timeout of "30" waits 30000 ms, while an empty, non-numeric, zero or negative
    // timeout waits 60 s.
    const QByteArray body = qm::HttpGet(url, (numeric && seconds > 0 ? seconds : 60) * 1000);
    QSaveFile file(target);
    // On a short write or a failed commit the temporary file is dropped and any file already at
    // the target stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit())
      return Fail(error, QStringLiteral("cannot store the archive at %1").arg(target));
    return 1;
  } catch (const qm::Exception& e) {
    return Fail(error, e.Message());
  }
}

extern "C" int UnZipFilesOrDir(const char* archiveName, const char* targetFolder, char* error,
                               void**) {
  const QString folder = Text(targetFolder);
  if (folder.isEmpty() || !QFileInfo(folder).isDir())
    return Fail(error, QStringLiteral("no folder %1 to unpack into").arg(folder));
  int code = 0;
  std::unique_ptr<zip_t, ArchiveCloser> archive(
      zip_open(QFile::encodeName(Text(archiveName)).constData(), ZIP_RDONLY | ZIP_CHECKCONS,
               &code));
  // ZIP_CHECKCONS asks libzip to check the archive's consistency on open; the number shown is
  // libzip's error code.
  if (!archive) return Fail(error, QStringLiteral("not a whole zip archive (%1)").arg(code));
  // A comment that reads as a stamp gives every file the same time; otherwise each entry keeps its
  // own.
  const QDateTime stamp = StampTime(Text(zip_get_archive_comment(archive.get(), nullptr, 0)));
  const QDir target(folder);
  std::vector<PendingFile> pending;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t stat;
    // Each failure returns before any commit; the uncommitted QSaveFiles in pending are dropped
    // with the vector, so no old file changes.
    if (zip_stat_index(archive.get(), index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
      return Fail(error, QStringLiteral("entry %1 cannot be read").arg(i));
    const QString name = QString::fromUtf8(stat.name);
    // Links are refused whatever their target, because checking the name alone cannot stop a link
    // that points outside the folder.
    if (!SafeEntryName(name) || IsLink(archive.get(), index))
      return Fail(error, QStringLiteral("the entry \"%1\" would leave the folder").arg(name));
    const QString path = target.filePath(name);
    // A folder entry is made at once, not held back with the files, so folders made before a later
    // failure stay.
    if (name.endsWith(QLatin1Char('/'))) {
      if (!target.mkpath(name)) return Fail(error, QStringLiteral("cannot make %1").arg(path));
      continue;
    }
    // Also makes parent folders that have no folder entry of their own, as for "a/b/c.txt".
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
      return Fail(error, QStringLiteral("cannot make the folder of %1").arg(path));
    std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive.get(), index, 0));
    auto file = std::make_unique<QSaveFile>(path);
    if (!entry || !file->open(QIODevice::WriteOnly))
      return Fail(error, QStringLiteral("cannot unpack %1").arg(name));
    char buffer[65536];
    zip_int64_t read = 0;
    // zip_fread answers 0 at the end and a negative number on error; both end the loop, and the
    // check below tells them apart.
    while ((read = zip_fread(entry.get(), buffer, sizeof buffer)) > 0)
      if (file->write(buffer, read) != read)
        return Fail(error, QStringLiteral("cannot write %1").arg(path));
    if (read < 0) return Fail(error, QStringLiteral("the entry %1 is damaged").arg(name));
    // Archive stamp first, then the entry's time, else none, which leaves the file with its commit
    // time.
    const QDateTime time = stamp.isValid()                 ? stamp
                           : (stat.valid & ZIP_STAT_MTIME) ? QDateTime::fromSecsSinceEpoch(stat.mtime)
                                                           : QDateTime();
    pending.push_back({std::move(file), time});
  }
  // Every file came whole: each takes the place of the old one.
  for (PendingFile& item : pending) {
    const QString path = item.File->fileName();
    if (!item.File->commit()) return Fail(error, QStringLiteral("cannot replace %1").arg(path));
    // The time is set after the commit, because the commit puts a new file in place; a file that
    // cannot be opened keeps its commit time.
    if (item.Time.isValid()) {
      QFile done(path);
      if (done.open(QIODevice::ReadWrite))
        done.setFileTime(item.Time, QFileDevice::FileModificationTime);
    }
  }
  return 1;
}
