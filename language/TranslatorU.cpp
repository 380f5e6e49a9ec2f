/*
 * Wraps a conversion library that is loaded at run time. The constructor loads it and looks up its
 * entry points by name. Both conversions pass their text through one helper, which terminates the
 * input and copies the library's answer.
 */
#include "language/TranslatorU.h"

#include "platform/System.h"

namespace qm {

namespace {

template <class Fn>
Fn Entry(const Library& library, const char* name) {
  // A symbol the library lacks is expected to come back null; the constructor checks for that on
  // the two conversions.
  return reinterpret_cast<Fn>(library.Symbol(name));
}

// The library's result belongs to it until its next call on this thread: copy it at once.
std::string Call(QmlanguageConvertFn fn, std::string_view text) {
  if (fn == nullptr) return std::string(text);
  const std::string input(text);  // the entry points take a terminated text
  const char* result = fn(input.c_str());
  // A null answer gives an empty string, not the input.
  return result == nullptr ? std::string() : std::string(result);
}

}  // namespace

TTranslator::TTranslator(const QString& libraryName) {
  library_ = Library::Load(libraryName);
  if (!library_)
    throw ETranslatorError(QStringLiteral("Load Library %1 Error!").arg(libraryName));
  gbToBig5_ = Entry<QmlanguageConvertFn>(*library_, "GBtoBIG5");
  big5ToGb_ = Entry<QmlanguageConvertFn>(*library_, "BIG5toGB");
  getBig5Data_ = Entry<QmlanguageConvertFn>(*library_, "GetBIG5Data");
  getGbData_ = Entry<QmlanguageConvertFn>(*library_, "GetGBData");
  saveOrder_ = library_->Symbol("SaveOrder");
  // Only the two conversions are required; the other lookups may stay null without failing
  // construction.
  if (gbToBig5_ == nullptr || big5ToGb_ == nullptr)
    throw ETranslatorError(QStringLiteral("Get Library Procedure Address Error!"));
}

TTranslator::~TTranslator() = default;

std::string TTranslator::BIG5toGB(std::string_view big5Text) const {
  return Call(big5ToGb_, big5Text);
}

std::string TTranslator::GBtoBIG5(std::string_view gbText) const {
  return Call(gbToBig5_, gbText);
}

QString TTranslator::LibraryPath() const { return library_->Path(); }

}  // namespace qm
