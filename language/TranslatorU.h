// TTranslator: the conversion library "Qmlanguage.dll" behind a small class. The library works
// on narrow texts: GB2312 (code page 936) on one side, BIG5 (950) on the other.
#pragma once

#include "platform/Errors.h"
#include "peers/Qmlanguage/Qmlanguage.h"

#include <QString>

#include <memory>
#include <string>
#include <string_view>

namespace qm {

class Library;

// The library cannot be loaded, or lacks one of the two conversions.
QM_DECLARE_EXCEPTION(ETranslatorError, Exception);

class TTranslator {
 public:
  // The library's plain file name; the system's library search order finds it.
  static constexpr char kLibraryName[] = "Qmlanguage.dll";

  // Loads the library and looks up its entry points. Raises ETranslatorError
  // "Load Library <name> Error!" when it cannot be loaded and "Get Library Procedure Address
  // Error!" when "GBtoBIG5" or "BIG5toGB" is missing. Another name is for tests and tools.
  explicit TTranslator(const QString& libraryName = QString::fromLatin1(kLibraryName));
  // Unloads the library.
  ~TTranslator();
  TTranslator(const TTranslator&) = delete;
  TTranslator& operator=(const TTranslator&) = delete;

  // BIG5 bytes to the same characters as GB2312 bytes; unchanged without the entry point.
  std::string BIG5toGB(std::string_view big5Text) const;
  // GB2312 bytes to the same characters as BIG5 bytes; unchanged without the entry point.
  std::string GBtoBIG5(std::string_view gbText) const;

  // Where the library was loaded from.
  QString LibraryPath() const;

 private:
  std::unique_ptr<Library> library_;
  QmlanguageConvertFn gbToBig5_ = nullptr;
  QmlanguageConvertFn big5ToGb_ = nullptr;
  // Looked up as the library has always offered them; never called.
  QmlanguageConvertFn getBig5Data_ = nullptr;
  QmlanguageConvertFn getGbData_ = nullptr;
  void* saveOrder_ = nullptr;
};

}  // namespace qm
