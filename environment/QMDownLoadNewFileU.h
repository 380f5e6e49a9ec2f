// Program update: before a server library in a local package folder is loaded, the module makes
// sure that it is as new as the one the update source describes. The application server's
// file-information text names the file's modification stamp and its place on the update source;
// the download library ("QMDownLoad.dll") compares, fetches the file as a zip archive and unpacks
// it. Updates happen only where the upgrader switch of the registry allows them.
//
// Downloaded code is run, so an archive is taken only with its seal: the file information also
// carries the archive's SHA-256 and an Ed25519 signature made with the update source's secret
// key, and both are checked against the public key of the client configuration before anything
// is unpacked.
#pragma once

#include "environment/UpdateSeal.h"

#include <QString>

#include <memory>

namespace qm {

class Library;

// The seal of an update archive: its SHA-256 and the signature of SealedText (hex texts).
struct TUpdateSeal {
  QString Sha256;
  QString Signature;
};

// What a file-information text holds. Each value is looked for in the element notation
// ("<Modify>...</Modify>") first, then in the assignment notation ("Modify = '...'"); a value
// that is not there is empty. Only the folder part of the path is kept.
struct TFileInformation {
  QString Modify;
  QString SourceFolder;
  TUpdateSeal Seal;
};
TFileInformation ParseFileInformation(const QString& text);

// Why an archive does not carry the seal of the update source whose public key (hex) is given;
// empty when it does.
QString SealFault(const QString& archive, const QString& fileName, const QString& stamp,
                  const TUpdateSeal& seal, const QString& publicKeyHex);

// The download library. A library that cannot be loaded is not an error here: its entry points
// are then all absent.
class TQMDownLoad {
 public:
  TQMDownLoad();
  ~TQMDownLoad();
  TQMDownLoad(const TQMDownLoad&) = delete;
  TQMDownLoad& operator=(const TQMDownLoad&) = delete;

  // Whether the local file must be fetched again; raises when the library cannot compare.
  bool CompareFile(const QString& stamp, const QString& localFile);
  // Fetches the remote archive to the temporary name; false with the reason in `error`.
  bool DownLoadFile(const QString& remoteArchive, const QString& tempArchive, QString& error);
  // Unpacks the archive into the folder; false with the reason in `error`.
  bool UnZipFile(const QString& archive, const QString& targetFolder, QString& error);

  using CompareFileToDownFn = int (*)(const char* stamp, const char* localFile);
  using QMDownLoadFileExFn = int (*)(int kind, const char* address, const char* owner,
                                     const char* timeout, const char* remoteArchive,
                                     const char* tempArchive, char** text, char* error,
                                     void** pointer, bool quiet);
  using UnZipFilesOrDirFn = int (*)(const char* archive, const char* targetFolder, char* error,
                                    void** pointer);
  using AnyFn = void (*)();

  // The entry points, in the order they are looked up; null when absent.
  QMDownLoadFileExFn QMDownLoadFileEx = nullptr;
  UnZipFilesOrDirFn UnZipFilesOrDir = nullptr;
  CompareFileToDownFn CompareFileToDown = nullptr;
  AnyFn CompareFileToDownEx = nullptr;
  AnyFn NeedDownLoad = nullptr;
  AnyFn UnZipFilesList = nullptr;
  AnyFn UnZipFilesXML = nullptr;
  AnyFn GetFileList = nullptr;
  // The update source's address handed to the library: always empty (the file information
  // names the source).
  QString Address;

 private:
  std::unique_ptr<Library> library_;
};

// Whether the upgrader switch allows updates: "GoAhead" of the key
// HKEY_LOCAL_MACHINE\Software\NORL\Ravelwick, trimmed, is "1". A missing key is written to
// the program alert log.
bool CheckUpgraderGoAhead();

// Brings the local file up to date from the source folder: true when it is current afterwards or
// updates are not allowed; false with the reason in `error` after a failure (also written to the
// program alert log). `interactive` offers Abort and Retry when a download or unpacking fails.
bool DownloadNewFile(const QString& stamp, const QString& sourceFolder, const QString& localFile,
                     bool interactive, QString& error, const TUpdateSeal& seal = {});

// DownloadNewFile with the stamp, source folder and seal of a file-information text.
bool UpdateFromFileInfo(const QString& info, const QString& localFile, bool interactive,
                        QString& error);

}  // namespace qm
