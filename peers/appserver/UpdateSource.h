// The update source: the application server's HTTP side publishes the server libraries of its
// package folders (the folders its job runner loads them from) for workstations to fetch.
//
//   GET <site>/Update/<name>.info   the file information of the library: its modification
//                                   stamp (UTC) in <Modify>, its place in <Path> (the archive's
//                                   address without ".zip", written with "\"), and the seal:
//                                   <Sha256> of the archive and <Signature>, the Ed25519
//                                   signature of SealedText made with the update key
//   GET <site>/Update/<name>.zip    the library as a zip archive whose comment is the stamp
//
// <name> is the library's file name in any case ("exgr05s.dll" names EXGR05S.so as the
// platform's loader would); anything else is 404. Without an update key the information has no
// seal, and workstations refuse the archive.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace httplib {
class Server;
}

namespace qm::appserver {

// The update key of a server folder: the file "update.key" there, the secret key in hex.
QString UpdateKeyFile(const QString& platformFolder);
// Makes a new update key (owner-only file) and answers its public key in hex; raises EFileError.
QString CreateUpdateKey(const QString& platformFolder);

class UpdateSource {
 public:
  explicit UpdateSource(QString platformFolder);

  // The file information of a library for a site reached as `site` ("http://host:port");
  // none when no package folder holds it.
  std::optional<QString> FileInformation(const QString& name, const QString& site);
  // The archive of a library; none when no package folder holds it.
  std::optional<QByteArray> Archive(const QString& name);

 private:
  struct Published {
    QString FileName;  // as it is in the package folder
    QString Stamp;
    QByteArray Archive;
  };
  std::optional<Published> Publish(const QString& name);
  QString folder_;
};

// Adds the update pages to an HTTP server.
void AddUpdateRoutes(httplib::Server& server, const QString& platformFolder);

}  // namespace qm::appserver
