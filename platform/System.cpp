#include "platform/System.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>

#include <dlfcn.h>
#include <link.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace qm {

namespace {

// File names that a library name stands for: "Name.dll" (any letter case of the extension)
// is Name.so or libName.so; any other name is taken as written.
QStringList LibraryFileNames(const QString& fileName) {
  if (!fileName.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive)) return {fileName};
  const QString base = fileName.chopped(4);
  return {base + QLatin1String(".so"), QLatin1String("lib") + base + QLatin1String(".so")};
}

// Real path of a loaded library, as the loader resolved it.
QString LoadedPath(void* handle, const QString& fallback) {
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name)
    return QString::fromLocal8Bit(map->l_name);
  return fallback;
}

QString LoaderError() {
  const char* text = dlerror();
  return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown loader error");
}

}  // namespace

QStringList LibraryCandidates(const QString& name) {
  const QString path = NativePath(name.trimmed());
  if (path.isEmpty()) return {};
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  const QStringList files = LibraryFileNames(path.mid(slash + 1));
  QStringList candidates;
  if (slash >= 0) {
    for (const QString& file : files) candidates << path.left(slash + 1) + file;
    return candidates;
  }
  for (const QString& file : files) candidates << ModuleFolder() + file;
  // Bare names go to the loader's own search (LD_LIBRARY_PATH, the cache, system folders).
  candidates << files;
  return candidates;
}

std::unique_ptr<Library> Library::Load(const QString& name, QString* error) {
  QString reason;
  bool reasonFromExistingFile = false;
  const QStringList candidates = LibraryCandidates(name);
  for (const QString& candidate : candidates) {
    const bool isPath = candidate.contains(QLatin1Char('/'));
    if (isPath && !QFileInfo::exists(candidate)) continue;
    void* handle = dlopen(QFile::encodeName(candidate).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle)
      return std::unique_ptr<Library>(new Library(handle, LoadedPath(handle, candidate)));
    // The reason of a file that exists but fails (a missing dependency) says the most.
    const QString text = LoaderError();
    if (!reasonFromExistingFile) reason = text;
    reasonFromExistingFile = reasonFromExistingFile || isPath;
  }
  if (reason.isEmpty())
    reason = QStringLiteral("%1: library not found (looked for %2)")
                 .arg(name, candidates.join(QLatin1String(", ")));
  if (error) *error = reason;
  return nullptr;
}

Library::~Library() {
  if (handle_ && !pinned_) dlclose(handle_);
}

void* Library::Symbol(const char* name) const {
  return handle_ && name ? dlsym(handle_, name) : nullptr;
}

QString ModuleFolder() {
  return QFileInfo(ModuleFileName(reinterpret_cast<const void*>(&ModuleFolder))).absolutePath() +
         QLatin1Char('/');
}

QString ModuleFileName(const void* codeAddress) {
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(codeAddress, &info,
              reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) != 0 &&
      map && map->l_name && *map->l_name)
    return QFileInfo(QString::fromLocal8Bit(map->l_name)).absoluteFilePath();
  // The main program has no name in its link map; the kernel knows its file.
  return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
}

QString ProgramFolder() {
  const QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
  return QFileInfo(program).absolutePath() + QLatin1Char('/');
}

QString TempFolder() {
  QString folder = QDir::tempPath();
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

QString CurrentUserName() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_name && *found->pw_name)
    return QString::fromLocal8Bit(found->pw_name);
  // Containers often run with a user id that has no passwd entry.
  const QString user = qEnvironmentVariable("USER");
  return user.isEmpty() ? QString::number(geteuid()) : user;
}

QString ComputerName() {
  char buffer[256] = {};
  if (gethostname(buffer, sizeof buffer - 1) == 0 && buffer[0] != '\0')
    return QString::fromLocal8Bit(buffer);
  return QSysInfo::machineHostName();
}

bool ShellOpen(const QString& fileOrUrl) {
  QString target = fileOrUrl;
  // A leading "-" would be read by the opener as an option; as a path it means the same file.
  if (target.startsWith(QLatin1Char('-'))) target.prepend(QLatin1String("./"));
  // Started directly, never through a shell, so the target is one argument whatever it holds.
  return QProcess::startDetached(QStringLiteral("xdg-open"), {target});
}

QString NativePath(const QString& value) {
  QString path = value;
  const QChar first = path.isEmpty() ? QChar() : path[0].toLower();
  const bool drive = path.size() >= 2 && path[1] == QLatin1Char(':') &&
                     first >= QLatin1Char('a') && first <= QLatin1Char('z');
  if (drive) {
    path.remove(0, 2);
    // "C:" and "C:QMX" name folders of the drive's root here, as there is only one root.
    if (!path.startsWith(QLatin1Char('\\')) && !path.startsWith(QLatin1Char('/')))
      path.prepend(QLatin1Char('/'));
  }
  // A share ("\\server\share") keeps its two leading separators: "//server/share".
  return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

}  // namespace qm
