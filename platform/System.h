// Operating-system services: libraries loaded by name, module and program paths, the temporary
// folder, user and computer names, shell open, and native paths from Windows-style values.
#pragma once

#include <QString>

#include <QStringList>

#include <memory>
#include <utility>

namespace qm {

// A loaded shared library. "Name.dll" is looked for as Name.so and libName.so beside the
// calling module, then through the system's library search path; a name with a directory is
// taken as it stands (with the same .dll rule).
class Library {
 public:
  // Null, with the loader's reason in `error`, when the library cannot be loaded.
  static std::unique_ptr<Library> Load(const QString& name, QString* error = nullptr);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  void* Symbol(const char* name) const;  // null when missing
  const QString& Path() const { return path_; }
  // Keeps the library loaded after this object is gone.
  void Pin() { pinned_ = true; }

 private:
  Library(void* handle, QString path) : handle_(handle), path_(std::move(path)) {}
  void* handle_;
  QString path_;
  bool pinned_ = false;
};

// Candidate file paths for a library name, in search order (beside the module first).
QStringList LibraryCandidates(const QString& name);

// Full path of the shared library or program that contains the code at `codeAddress` (pass the
// address of a function of the module in question).
QString ModuleFileName(const void* codeAddress);
// Folder of the platform's shared libraries, where the module and the peer libraries are
// installed too; "beside the module" means this folder. Trailing separator included.
QString ModuleFolder();
// Folder of the running program, with a trailing separator.
QString ProgramFolder();
// The system temporary folder, with a trailing separator.
QString TempFolder();
// Name of the user running the process.
QString CurrentUserName();
// Name of this computer.
QString ComputerName();

// Opens a file or URL with the desktop's default application (xdg-open); false when the
// opener cannot be started. Never waits for the application. The target is handed over as
// one argument without a shell; one starting with "-" is passed as "./-..." so that the opener
// cannot take it for an option.
bool ShellOpen(const QString& fileOrUrl);

// A configuration value written the Windows way ("C:\QMX\Bin\", "\\server\share") as a native
// path: backslashes become "/", a drive letter "X:" is dropped, so "C:\QMX\" is "/QMX/".
// Native paths pass unchanged; a trailing separator is kept.
QString NativePath(const QString& value);

}  // namespace qm
