#include "language/LangCommon.h"

#include "environment/AlertLog.h"
#include "environment/LibStrs.h"
#include "platform/CodePages.h"
#include "platform/Registry.h"
#include "platform/System.h"
#include "platform/widgets/Classes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace {

// The folder word of a user-interface code page ("936=CHS\r\n950=CHT\r\n437=ENG").
QString FolderWord(const QString& codePage) {
  static const std::pair<const char*, const char*> kFolders[] = {
      {"936", "CHS"}, {"950", "CHT"}, {"437", "ENG"}};
  for (const auto& [page, word] : kFolders)
    if (SameText(codePage, page)) return QString::fromLatin1(word);
  return QString();
}

// What tells one state of a file from another without reading it.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  bool operator==(const FileStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
  }
};

std::optional<FileStamp> StampOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
    return std::nullopt;
  return FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

// The "Msg" texts of a package by element name: for each name the text of the first element
// of that name, in document order, that has the attribute, which is what "//name/@Msg" selects.
QHash<QString, QString> MessageTexts(const XmlDocument& document) {
  QHash<QString, QString> texts;
  std::vector<XmlNode> pending{document.DocumentElement()};
  while (!pending.empty()) {
    const XmlNode element = pending.back();
    pending.pop_back();
    if (!element) continue;
    const XmlNode message = element.Attribute(QStringLiteral("Msg"));
    if (message) {
      const QString name = element.Name();
      if (!texts.contains(name)) texts.insert(name, NodeText(message));
    }
    std::vector<XmlNode> children = element.ChildElements();
    pending.insert(pending.end(), children.rbegin(), children.rend());  // first child next
  }
  return texts;
}

// What a configuration reader read, told apart from other states without reading it again: the
// registry file, the settings file and, for a user with a profile of his own, where his own
// settings file would be; and the environment that picks the registry file and the code page.
class ConfigurationStamp {
 public:
  static ConfigurationStamp Of(const TCorvaneIni& ini) {
    ConfigurationStamp stamp;
    stamp.registry_ = RegistryFilePath();
    stamp.codePage_ = SystemAnsiCodePage();
    stamp.user_ = ::geteuid();
    stamp.files_.push_back(stamp.registry_);
    if (!ini.IniFileName.isEmpty()) stamp.files_.push_back(ini.IniFileName);
    const QString fileName = QFileInfo(ini.IniFileName).fileName();
    if (!ini.ProfileType.isEmpty() && ini.ProfileType != QLatin1String("0"))
      stamp.files_.push_back(ini.PlatformFolder + QStringLiteral("Profile/") +
                             ProfileUserName(CurrentUserName()) + QLatin1Char('/') + fileName);
    for (const QString& file : stamp.files_) stamp.stamps_.push_back(StampOf(file));
    return stamp;
  }

  bool operator==(const ConfigurationStamp& other) const {
    return registry_ == other.registry_ && codePage_ == other.codePage_ &&
           user_ == other.user_ && files_ == other.files_ && stamps_ == other.stamps_;
  }

  // Whether reading the configuration now would read what was read then.
  bool Current() const {
    if (RegistryFilePath() != registry_ || SystemAnsiCodePage() != codePage_ ||
        ::geteuid() != user_)
      return false;
    for (std::size_t i = 0; i < files_.size(); ++i)
      if (StampOf(files_[i]) != stamps_[i]) return false;
    return true;
  }

 private:
  QString registry_;
  int codePage_ = 0;
  uid_t user_ = 0;
  std::vector<QString> files_;
  std::vector<std::optional<FileStamp>> stamps_;
};

QString LanguageDirOf(const TCorvaneIni& ini) {
  const QString word = FolderWord(ini.UICodePage);
  // Without a platform folder the name would be relative to whatever the working folder is.
  if (word.isEmpty() || ini.PlatformFolder.isEmpty()) return QString();
  const QString languages =
      FindIgnoringCase(ini.PlatformFolder, QStringLiteral("MultiLanguage"), QDir::Dirs);
  if (languages.isEmpty()) return QString();
  const QString folder = FindIgnoringCase(languages + QLatin1Char('/'), word, QDir::Dirs);
  return folder.isEmpty() ? QString() : folder + QLatin1Char('/');
}

QString PackageFileIn(const QString& folder, const QString& packageName) {
  const QString name = packageName + QStringLiteral(".Lng");
  const QString found = folder.isEmpty() ? QString() : FindIgnoringCase(folder, name, QDir::Files);
  return found.isEmpty() ? folder + name : found;
}

// The message texts of the packages looked up so far. A package is parsed once and kept while
// its file is unchanged, and the file a package name stands for is kept while the configuration
// that chose its folder is unchanged; every look-up checks both stamps, so an edited or replaced
// package, or a changed language, is seen at once. A package file that is gone is looked for
// again, and its folder too when that is gone.
class PackageMessageCache {
 public:
  // The text of `key` in the package; empty when there is none, and with the reason when the
  // package exists but cannot be read.
  std::optional<QString> Lookup(TDesignType designType, const QString& packageName,
                                const QString& key, QString* failure) {
    std::lock_guard lock(mutex_);
    Folder& folder = folders_[designType == dtServer ? 1 : 0];
    const bool fresh = !folder.configuration || !folder.configuration->Current();
    if (fresh) ReadFolder(folder, designType);
    QString file = folder.files.value(packageName);
    std::optional<FileStamp> stamp = file.isEmpty() ? std::nullopt : StampOf(file);
    if (!stamp) {
      // A folder that is not there (any more) may have appeared, or changed its letter case.
      if (!fresh && !QFileInfo(folder.path).isDir()) ReadFolder(folder, designType);
      file = PackageFileIn(folder.path, packageName);
      if (!QFileInfo(file).isAbsolute() || !(stamp = StampOf(file))) return std::nullopt;
      folder.files.insert(packageName, file);
    }
    auto package = packages_.find(file);
    if (package == packages_.end() || package->stamp != *stamp) {
      const XmlDocument document = LoadXmlFile(file);
      if (document.ErrorCode() != 0) {
        *failure = document.ErrorReason();
        if (package != packages_.end()) packages_.erase(package);
        return std::nullopt;
      }
      if (packages_.size() >= kMostPackages) packages_.clear();
      // The stamp read before the file was: a change while it was read shows next time.
      package = packages_.insert(file, {*stamp, MessageTexts(document)});
    }
    const auto text = package->texts.constFind(key);
    if (text == package->texts.cend()) return std::nullopt;
    return *text;
  }

 private:
  static constexpr qsizetype kMostPackages = 256;
  struct Folder {
    std::optional<ConfigurationStamp> configuration;  // none: read it again
    QString path;
    QHash<QString, QString> files;  // package name -> file
  };
  struct Package {
    FileStamp stamp;
    QHash<QString, QString> texts;
  };

  // The configuration read again and the folder worked out anew. A configuration that changed
  // while it was read is not kept, so the next look-up reads it once more.
  static void ReadFolder(Folder& folder, TDesignType designType) {
    const std::unique_ptr<TCorvaneIni> ini = CreateCorvaneIni(designType);
    ConfigurationStamp stamp = ConfigurationStamp::Of(*ini);
    folder.path = LanguageDirOf(*ini);
    folder.files.clear();
    const std::unique_ptr<TCorvaneIni> again = CreateCorvaneIni(designType);
    folder.configuration.reset();
    if (ConfigurationStamp::Of(*again) == stamp && LanguageDirOf(*again) == folder.path)
      folder.configuration = std::move(stamp);
  }

  std::mutex mutex_;
  Folder folders_[2];
  QHash<QString, Package> packages_;
};

}  // namespace

QString GetLanguageDir(TDesignType designType) {
  return LanguageDirOf(*CreateCorvaneIni(designType));
}

QString LangPackageFile(TDesignType designType, const QString& packageName) {
  return PackageFileIn(GetLanguageDir(designType), packageName);
}

QString LangPackageFileIn(const QString& languageDir, const QString& packageName) {
  return PackageFileIn(languageDir, packageName);
}

bool SameText(const QString& a, const char* b) {
  return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

bool IsPackageName(const QString& name) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  return pattern.match(name).hasMatch();
}

QString GetLangString(TDesignType designType, const QString& packageName, const QString& key,
                      const QString& def) {
  static PackageMessageCache cache;
  try {
    // Only names that stay in the folder and cannot change the query are looked up.
    if (!IsPackageName(packageName) || !IsPackageName(key)) return def;
    QString failure;
    const std::optional<QString> text = cache.Lookup(designType, packageName, key, &failure);
    if (!failure.isEmpty()) WriteAlertLog(QStringLiteral("LangCommon"), failure);
    return text.value_or(def);
  } catch (...) {
    return def;
  }
}

QString NodeText(const XmlNode& node) { return node.IsAttribute() ? node.Text() : QString(); }

int ParseIndexSuffix(const QString& text) {
  const qsizetype underscore = text.indexOf(QLatin1Char('_'));
  if (underscore < 0) return -1;
  bool ok = false;
  const int n = text.mid(underscore + 1).trimmed().toInt(&ok);
  return ok ? n : -1;
}

QString StripIndexSuffix(const QString& text) {
  return GetDelimitedField(text, QStringLiteral("_"), 1);
}

void SetStringsLine(TStrings* list, int n, const QString& text) {
  if (!list || n < 0 || n > kMaxStringsLine) return;
  if (n >= list->Count()) {
    QStringList lines = list->Lines();
    while (n >= lines.size()) lines << QString();
    list->SetLines(lines);  // one change instead of one per appended line
  }
  list->Put(n, text);
}

XmlDocument LoadXmlFile(const QString& fileName) {
  XmlDocument document;
  document.Load(fileName);
  return document;
}

}  // namespace qm
