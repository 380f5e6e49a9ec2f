/*
 * Brings a local library up to date from the update source. DownloadNewFile checks the registry
 * switch and asks QMDownLoad.dll whether the stamp differs. It then fetches the zip archive to the
 * temporary folder and checks the archive's SHA-256 and Ed25519 seal against the configured public
 * key, unpacking only after both pass. TQMDownLoad looks up the library's entry points once, in
 * its constructor, and each may be null. Every failure inside DownloadNewFile becomes an exception
 * that ends as false, with the reason in `error` and in the alert log.
 */
#include "environment/QMDownLoadNewFileU.h"

#include "environment/AlertLog.h"
#include "environment/CorvaneINI.h"
#include "environment/LibStrs.h"
#include "platform/Errors.h"
#include "platform/Format.h"
#include "platform/Registry.h"
#include "platform/System.h"
#include "platform/widgets/Dialogs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <array>

namespace qm {

namespace {

const QString kLogName = QStringLiteral("QMDownLoadNewFileU");
// ErrorText reads at most this many bytes, so a library message with no terminating zero is cut at
// 256 bytes.
constexpr std::size_t kErrorBufferSize = 256;

// The text between `open` and `close`, or between `assignment` and the next "'"; empty when
// neither notation is there.
QString ValueOf(const QString& text, const QString& open, const QString& close,
                const QString& assignment) {
  // The element notation wins: if the opening tag is found but its closing tag is not, the result
  // is empty and the assignment notation is not tried.
  if (int start = text.indexOf(open); start >= 0) {
    start += open.size();
    const int end = text.indexOf(close, start);
    return end < 0 ? QString() : text.mid(start, end - start);
  }
  // For "Path = 'a\b\c.dll'", start moves past "Path = '" and the value runs up to the next quote,
  // giving a\b\c.dll.
  if (int start = text.indexOf(assignment); start >= 0) {
    start += assignment.size();
    const int end = text.indexOf(QLatin1Char('\''), start);
    return end < 0 ? QString() : text.mid(start, end - start);
  }
  return QString();
}

// For "Sha256", the three markers are "<Sha256>", "</Sha256>" and "Sha256 = '".
QString Element(const QString& text, const char* name) {
  const QString n = QLatin1String(name);
  return ValueOf(text, QLatin1Char('<') + n + QLatin1Char('>'),
                 QStringLiteral("</") + n + QLatin1Char('>'), n + QStringLiteral(" = '"));
}

// The folder part of a path: everything up to and including its last backslash.
QString FolderPart(const QString& path) { return path.left(path.lastIndexOf(QLatin1Char('\\')) + 1); }

QByteArray Narrow(const QString& text) { return text.toUtf8(); }

// Stops at the first zero byte or after kErrorBufferSize bytes, whichever comes first.
QString ErrorText(const char* buffer) {
  return QString::fromUtf8(buffer, static_cast<qsizetype>(qstrnlen(buffer, kErrorBufferSize)));
}

// Bytes of a hex text of exactly `size` bytes; empty when it is not one.
QByteArray HexBytes(const QString& hex, int size) {
  // Surrounding spaces are dropped and hex digits of either case are accepted; any other length,
  // such as 63 digits for a 32-byte key, gives an empty result.
  const QByteArray text = hex.trimmed().toLatin1();
  if (text.size() != size * 2) return {};
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
  return QByteArray::fromHex(text);
}

// One step of an update (download or unpacking), repeated while an interactive user asks for it.
template <typename Step>
void RunStep(bool interactive, const char* pattern, const QString& localFile, Step step) {
  // Each pass starts with an empty reason. Without a user, a failure raises at once. With a user,
  // any answer but Retry, including closing the dialog, raises the same message.
  for (;;) {
    QString reason;
    if (step(reason)) return;
    const QString message =
        Format(QLatin1String(pattern), {Variant(localFile), Variant(reason)});
    if (!interactive) throw Exception(message);
    MessageDialogRequest request;
    request.Text = message;
    request.Type = mtError;
    request.Buttons = TMsgDlgButtons(mbAbort) | mbRetry;
    if (Dialogs().ShowMessageDialog(request) != mrRetry) throw Exception(message);
  }
}

}  // namespace

// Modify is kept untrimmed while both seal parts are trimmed; a Path without a backslash gives an
// empty folder, because lastIndexOf returns -1 and 0 characters are kept.
TFileInformation ParseFileInformation(const QString& text) {
  TFileInformation info;
  info.Modify = Element(text, "Modify");
  info.SourceFolder = FolderPart(Element(text, "Path"));
  info.Seal.Sha256 = Element(text, "Sha256").trimmed();
  info.Seal.Signature = Element(text, "Signature").trimmed();
  return info;
}

QString SealFault(const QString& archive, const QString& fileName, const QString& stamp,
                  const TUpdateSeal& seal, const QString& publicKeyHex) {
  // A negative result means failure; 0 and 1 (already started) both go on, so repeated calls are
  // harmless.
  if (sodium_init() < 0) return QStringLiteral("the signature library cannot start");
  // The key must be exactly 64 hex digits (32 bytes).
  const QByteArray key = HexBytes(publicKeyHex, crypto_sign_PUBLICKEYBYTES);
  if (key.isEmpty())
    return QStringLiteral("no public key of the update source in the client configuration");
  const QByteArray signature = HexBytes(seal.Signature, crypto_sign_BYTES);
  // The seal's SHA-256 is only checked for form here; its value is compared with the computed
  // digest below.
  if (signature.isEmpty() || HexBytes(seal.Sha256, crypto_hash_sha256_BYTES).isEmpty())
    return QStringLiteral("the update carries no seal");
  QFile file(archive);
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("the archive cannot be read");
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file)) return QStringLiteral("the archive cannot be read");
  // toHex gives lower-case digits; the case-insensitive comparison still accepts a seal written in
  // upper case.
  const QString digest = QString::fromLatin1(hash.result().toHex());
  if (digest.compare(seal.Sha256, Qt::CaseInsensitive) != 0)
    return QStringLiteral("the archive is not the one the update source sealed");
  // The signature covers the file name and stamp as well as the digest, so a sealed archive does
  // not verify under another name or stamp.
  const QByteArray sealed = SealedText(fileName, stamp, digest).toUtf8();
  // crypto_sign_verify_detached returns 0 only for a valid signature.
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                  reinterpret_cast<const unsigned char*>(sealed.constData()),
                                  static_cast<unsigned long long>(sealed.size()),
                                  reinterpret_cast<const unsigned char*>(key.constData())) != 0)
    return QStringLiteral("the seal is not the update source's");
  return QString();
}

// ---------------------------------------------------------------------------- TQMDownLoad

TQMDownLoad::TQMDownLoad() : library_(Library::Load(QStringLiteral("QMDownLoad.dll"))) {
  // With the library absent, every entry point stays null and each method reports it as not found.
  if (!library_) return;
  const auto find = [this](const char* name) { return library_->Symbol(name); };
  QMDownLoadFileEx = reinterpret_cast<QMDownLoadFileExFn>(find("QMDownLoadFileEx"));
  UnZipFilesOrDir = reinterpret_cast<UnZipFilesOrDirFn>(find("UnZipFilesOrDir"));
  CompareFileToDown = reinterpret_cast<CompareFileToDownFn>(find("CompareFileToDown"));
  CompareFileToDownEx = reinterpret_cast<AnyFn>(find("CompareFileToDownEx"));
  NeedDownLoad = reinterpret_cast<AnyFn>(find("NeedDownLoad"));
  UnZipFilesList = reinterpret_cast<AnyFn>(find("UnZipFilesList"));
  UnZipFilesXML = reinterpret_cast<AnyFn>(find("UnZipFilesXML"));
  GetFileList = reinterpret_cast<AnyFn>(find("GetFileList"));
}

// Defined here, where Library is a complete type, as unique_ptr needs for its destructor.
TQMDownLoad::~TQMDownLoad() = default;

bool TQMDownLoad::CompareFile(const QString& stamp, const QString& localFile) {
  if (!CompareFileToDown)
    throw Exception(QStringLiteral("function QmDownLoad.CompareFileToDown not found!"));
  // The UTF-8 temporaries live until the end of the full expression, so the pointers stay valid
  // for the call.
  return CompareFileToDown(Narrow(stamp).constData(), Narrow(localFile).constData()) != 0;
}

bool TQMDownLoad::DownLoadFile(const QString& remoteArchive, const QString& tempArchive,
                               QString& error) {
  if (!QMDownLoadFileEx) {
    error = QStringLiteral("function QmDownLoad.QMDownLoadFile not found!");
    return false;
  }
  // Zero-filled so that a failure with no message written gives an empty error text.
  std::array<char, kErrorBufferSize> buffer{};
  char* text = nullptr;
  void* pointer = nullptr;
  const bool stored =
      QMDownLoadFileEx(0, Narrow(Address).constData(), "NORL", "60",
                       Narrow(remoteArchive).constData(), Narrow(tempArchive).constData(),
                       &text, buffer.data(), &pointer, false) != 0;
  if (!stored) error = ErrorText(buffer.data());
  return stored;
}

bool TQMDownLoad::UnZipFile(const QString& archive, const QString& targetFolder,
                            QString& error) {
  if (!UnZipFilesOrDir) {
    error = QStringLiteral("function QmDownLoad.UnZipFilesOrDir not found!");
    return false;
  }
  std::array<char, kErrorBufferSize> buffer{};
  void* pointer = nullptr;
  const bool unpacked = UnZipFilesOrDir(Narrow(archive).constData(),
                                        Narrow(targetFolder).constData(), buffer.data(),
                                        &pointer) != 0;
  if (!unpacked) error = ErrorText(buffer.data());
  return unpacked;
}

// -------------------------------------------------------------------------------- updates

bool CheckUpgraderGoAhead() {
  const RegistryFile registry = RegistryFile::Load();
  const QString key = QStringLiteral("Software\\NORL\\Ravelwick");
  // A missing key disables updates; DownloadNewFile then returns true without doing anything.
  if (!registry.KeyExists(kHKeyLocalMachine, key)) {
    WriteProgramAlertLog(kLogName,
                         QStringLiteral("Read Upgrader Registry Error: No UPGRADER_REGISTRY_PATH"),
                         QStringLiteral("D"));
    return false;
  }
  // A missing value reads as empty, which is not "1"; " 1 " is trimmed and passes.
  return registry.ReadString(kHKeyLocalMachine, key, QStringLiteral("GoAhead"))
             .value_or(QString())
             .trimmed() == QLatin1String("1");
}

// With the default empty seal, any download that is needed fails, because SealFault refuses an
// empty seal.
bool DownloadNewFile(const QString& stamp, const QString& sourceFolder, const QString& localFile,
                     bool interactive, QString& error, const TUpdateSeal& seal) {
  // A disabled upgrader counts as success, so the caller goes on with the file as it is.
  if (!CheckUpgraderGoAhead()) return true;
  try {
    TQMDownLoad download;
    // CompareFile raises when the entry point is absent; the catch below turns this into false.
    if (!download.CompareFile(stamp, localFile)) return true;
    // Any doubled backslash in the path counts, e.g. \\server\share\x.dll.
    if (localFile.contains(QLatin1String("\\\\")))  // a file on a share
      throw Exception(Format(QStringLiteral("Net File can't update![%s]"), {Variant(localFile)}));
    const QFileInfo local(localFile);
    const QString fileName = local.fileName();
    // For the folder "Pkg\Sub" and the file "Core.DLL", this gives "pkg\sub\core.dll"; ".zip" is
    // added when downloading.
    const QString remoteFile = (EnsureTrailingBackslash(sourceFolder) + fileName).toLower();
    const QString tempArchive = QDir::cleanPath(
        NativePath(EnsureTrailingBackslash(GetLongTempPath()) + fileName + QStringLiteral(".zip")));
    // The key is read once, so every retry checks against the same key.
    const QString publicKey = TCorvaneIniC().UpdatePublicKey;
    // An archive is taken only with the update source's seal; one without it is a failed
    // download, and nothing of it is unpacked.
    RunStep(interactive, "DownLoad new file[%s] failed. %s", localFile, [&](QString& reason) {
      // A seal failure counts as a failed download: Retry fetches the archive again, and nothing
      // reaches the unpacking step.
      if (!download.DownLoadFile(remoteFile + QStringLiteral(".zip"), tempArchive, reason))
        return false;
      reason = SealFault(tempArchive, fileName, stamp, seal, publicKey);
      return reason.isEmpty();
    });
    // Reached only after the seal has passed; unpacks into the local file's own folder.
    RunStep(interactive, "Unzip new file[%s] failed. %s", localFile, [&](QString& reason) {
      return download.UnZipFile(
          tempArchive, NativePath(EnsureTrailingBackslash(local.absolutePath())), reason);
    });
    return true;
  } catch (const Exception& e) {
    error = e.Message();
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  // Only failures reach this point; every success has already returned.
  WriteProgramAlertLog(kLogName, error, QStringLiteral("D"));
  return false;
}

bool UpdateFromFileInfo(const QString& info, const QString& localFile, bool interactive,
                        QString& error) {
  // Seal elements missing from the text leave the seal empty, so any needed download then fails.
  const TFileInformation parsed = ParseFileInformation(info);
  return DownloadNewFile(parsed.Modify, parsed.SourceFolder, localFile, interactive, error,
                         parsed.Seal);
}

}  // namespace qm
