/*
 * Publishes the libraries in the job runner's library folders over HTTP. Publish finds the first
 * file whose lower-case name is one of the requested name's spellings and zips it with its UTC
 * modification stamp as the archive comment. FileInformation wraps that stamp and the file's
 * address in tags and, when a valid update key is on disk, adds the archive's SHA-256 and a
 * detached Ed25519 signature over SealedText. Every call to FileInformation or Archive searches
 * the folders and builds the archive again. AddUpdateRoutes serves both answers through one
 * UpdateSource, one request at a time.
 */
#include "peers/appserver/UpdateSource.h"

#include "environment/UpdateSeal.h"
#include "peers/appserver/JobRunner.h"
#include "platform/Errors.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTimeZone>

#include <httplib.h>
#include <sodium.h>
#include <zip.h>

#include <memory>
#include <mutex>

namespace qm::appserver {

namespace {

// The file names a requested library name stands for, in lower case: the name itself, and for
// "x.dll" the platform's "x.so" and "libx.so".
QStringList Spellings(const QString& name) {
  // "EXGR05S.DLL" gives "exgr05s.dll", "exgr05s.so" and "libexgr05s.so".
  const QString lower = name.toLower();
  QStringList names{lower};
  if (lower.endsWith(QLatin1String(".dll"))) {
    const QString base = lower.chopped(4);
    names << base + QStringLiteral(".so") << QStringLiteral("lib") + base + QStringLiteral(".so");
  }
  return names;
}

// A zip archive holding the file under its name, the stamp as its comment.
QByteArray ZipOf(const QString& path, const QString& stamp) {
  // The temporary file is opened only to create its name. It is closed so libzip can truncate and
  // write it, and it is removed when `temp` goes.
  QTemporaryFile temp;
  if (!temp.open()) throw EFileError(QStringLiteral("No room for the update archive"));
  temp.close();
  int code = 0;
  zip_t* archive =
      zip_open(QFile::encodeName(temp.fileName()).constData(), ZIP_TRUNCATE | ZIP_CREATE, &code);
  if (!archive) throw EFileError(QStringLiteral("Cannot make the update archive (%1)").arg(code));
  zip_source_t* source =
      zip_source_file(archive, QFile::encodeName(path).constData(), 0, -1);
  const QByteArray name = QFileInfo(path).fileName().toUtf8();
  const QByteArray comment = stamp.toUtf8();
  // libzip writes the archive only at zip_close. If any step fails, the archive is discarded and
  // an error is raised.
  if (!source || zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8) < 0 ||
      zip_set_archive_comment(archive, comment.constData(),
                              static_cast<zip_uint16_t>(comment.size())) != 0 ||
      zip_close(archive) != 0) {
    if (source) zip_source_free(source);
    zip_discard(archive);
    throw EFileError(QStringLiteral("Cannot make the update archive of %1").arg(path));
  }
  QFile file(temp.fileName());
  if (!file.open(QIODevice::ReadOnly))
    throw EFileError(QStringLiteral("Cannot read the update archive of %1").arg(path));
  return file.readAll();
}

// The update key's secret half; empty when there is none.
QByteArray SecretKey(const QString& platformFolder) {
  QFile file(UpdateKeyFile(platformFolder));
  // Without a readable key file, or with a key of the wrong size, the information goes without a
  // seal.
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray key = QByteArray::fromHex(file.readAll().trimmed());
  return key.size() == crypto_sign_SECRETKEYBYTES ? key : QByteArray();
}

}  // namespace

QString UpdateKeyFile(const QString& platformFolder) {
  return QDir(platformFolder).filePath(QStringLiteral("update.key"));
}

QString CreateUpdateKey(const QString& platformFolder) {
  // libsodium must be initialised before keys are made.
  if (sodium_init() < 0) throw EFileError(QStringLiteral("The signature library cannot start"));
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
  unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(publicKey, secretKey);
  // QSaveFile writes the key beside the target and replaces the file only on commit, so a failed
  // write leaves any earlier key in place.
  QSaveFile file(UpdateKeyFile(platformFolder));
  const QByteArray hex =
      QByteArray(reinterpret_cast<const char*>(secretKey), sizeof secretKey).toHex() + '\n';
  // The secret is wiped from the stack once its hex copy exists.
  sodium_memzero(secretKey, sizeof secretKey);
  if (!file.open(QIODevice::WriteOnly) ||
      !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
      file.write(hex) != hex.size() || !file.commit())
    throw EFileError(QStringLiteral("Cannot write %1").arg(file.fileName()));
  return QString::fromLatin1(
      QByteArray(reinterpret_cast<const char*>(publicKey), sizeof publicKey).toHex());
}

UpdateSource::UpdateSource(QString platformFolder) : folder_(std::move(platformFolder)) {}

std::optional<UpdateSource::Published> UpdateSource::Publish(const QString& name) {
  // Names with a path separator are refused before any folder is read.
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
    return std::nullopt;
  const QStringList wanted = Spellings(name);
  // Folders and their entries are searched in order, and the first match answers.
  for (const QString& folder : ServerRunnerOptions(folder_).LibraryFolders) {
    const QDir dir(folder);
    for (const QString& entry : dir.entryList(QDir::Files)) {
      if (!wanted.contains(entry.toLower())) continue;
      const QString path = dir.filePath(entry);
      const QString stamp = QFileInfo(path).lastModified().toUTC().toString(
          QStringLiteral("yyyy-MM-dd hh:mm:ss"));
      return Published{entry, stamp, ZipOf(path, stamp)};
    }
  }
  return std::nullopt;
}

std::optional<QString> UpdateSource::FileInformation(const QString& name, const QString& site) {
  const std::optional<Published> published = Publish(name);
  if (!published) return std::nullopt;
  QString place = site + QStringLiteral("/Update/") + published->FileName;
  place.replace(QLatin1Char('/'), QLatin1Char('\\'));
  QString info = QStringLiteral("<Modify>%1</Modify><Path>%2</Path>")
                     .arg(published->Stamp, place.toHtmlEscaped());
  const QByteArray key = SecretKey(folder_);
  if (key.isEmpty() || sodium_init() < 0) return info;
  const QString sha = QString::fromLatin1(
      QCryptographicHash::hash(published->Archive, QCryptographicHash::Sha256).toHex());
  const QByteArray sealed = SealedText(published->FileName, published->Stamp, sha).toUtf8();
  unsigned char signature[crypto_sign_BYTES];
  // The signature covers the UTF-8 SealedText of the file name, the stamp and the hash.
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(sealed.data()),
                       static_cast<unsigned long long>(sealed.size()),
                       reinterpret_cast<const unsigned char*>(key.constData()));
  return info + QStringLiteral("<Sha256>%1</Sha256><Signature>%2</Signature>")
                    .arg(sha, QString::fromLatin1(
                                  QByteArray(reinterpret_cast<const char*>(signature),
                                             sizeof signature)
                                      .toHex()));
}

std::optional<QByteArray> UpdateSource::Archive(const QString& name) {
  std::optional<Published> published = Publish(name);
  if (!published) return std::nullopt;
  return std::move(published->Archive);
}

void AddUpdateRoutes(httplib::Server& server, const QString& platformFolder) {
  // The handler holds Shared through a shared_ptr, so it lives as long as the route does. Its
  // mutex serialises every update request.
  struct Shared {
    explicit Shared(const QString& folder) : Source(folder) {}
    std::mutex Mutex;
    UpdateSource Source;
  };
  auto shared = std::make_shared<Shared>(platformFolder);
  server.Get(R"(/[Uu][Pp][Dd][Aa][Tt][Ee]/([^/]+)\.(info|zip))",
             [shared](const httplib::Request& request, httplib::Response& response) {
               const QString name = QString::fromStdString(request.matches[1]);
               const bool info = request.matches[2] == "info";
               std::lock_guard lock(shared->Mutex);
               try {
                 if (info) {
                   // The site is always written as http, with the host taken from the request's
                   // Host header.
                   const QString site =
                       QStringLiteral("http://") +
                       QString::fromStdString(request.get_header_value("Host"));
                   const std::optional<QString> text = shared->Source.FileInformation(name, site);
                   // Sets 404 and leaves the handler.
                   if (!text) return void(response.status = 404);
                   response.set_content(text->toStdString(), "text/plain; charset=utf-8");
                 } else {
                   const std::optional<QByteArray> archive = shared->Source.Archive(name);
                   if (!archive) return void(response.status = 404);
                   response.set_content(archive->toStdString(), "application/zip");
                 }
                 response.set_header("Cache-Control", "no-store");
               } catch (const Exception& e) {
                 response.status = 500;
                 response.set_content(e.Message().toStdString(), "text/plain; charset=utf-8");
               }
             });
}

}  // namespace qm::appserver
