#include "language/LangCommon.h"

#include "environment/AlertLog.h"
#include "environment/LibStrs.h"
#include "platform/widgets/Classes.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>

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

}  // namespace

QString GetLanguageDir(TDesignType designType) {
  const std::unique_ptr<TCorvaneIni> ini = CreateCorvaneIni(designType);
  const QString word = FolderWord(ini->UICodePage);
  // Without a platform folder the name would be relative to whatever the working folder is.
  if (word.isEmpty() || ini->PlatformFolder.isEmpty()) return QString();
  const QString languages =
      FindIgnoringCase(ini->PlatformFolder, QStringLiteral("MultiLanguage"), QDir::Dirs);
  if (languages.isEmpty()) return QString();
  const QString folder = FindIgnoringCase(languages + QLatin1Char('/'), word, QDir::Dirs);
  return folder.isEmpty() ? QString() : folder + QLatin1Char('/');
}

QString LangPackageFile(TDesignType designType, const QString& packageName) {
  const QString folder = GetLanguageDir(designType);
  const QString name = packageName + QStringLiteral(".Lng");
  const QString found = folder.isEmpty() ? QString() : FindIgnoringCase(folder, name, QDir::Files);
  return found.isEmpty() ? folder + name : found;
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
  try {
    // Only names that stay in the folder and cannot change the query are looked up.
    if (!IsPackageName(packageName) || !IsPackageName(key)) return def;
    const QString file = LangPackageFile(designType, packageName);
    if (!QFileInfo(file).isAbsolute() || !QFileInfo(file).isFile()) return def;
    const XmlDocument document = LoadXmlFile(file);
    if (document.ErrorCode() != 0) {
      WriteAlertLog(QStringLiteral("LangCommon"), document.ErrorReason());
      return def;
    }
    const XmlNode node = document.DocumentElement().SelectSingleNode(
        QStringLiteral("//%1/@%2").arg(key, QStringLiteral("Msg")));
    return node ? NodeText(node) : def;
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
