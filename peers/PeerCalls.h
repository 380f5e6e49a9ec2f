// What the server-side peers (the application server, the module's server library and the
// host's services) share in reading the calls they answer: the code page of narrow texts, the
// argument count, and texts that come wide or narrow.
#pragma once

#include "platform/CodePages.h"
#include "platform/Errors.h"
#include "platform/Variant.h"

#include <QString>

#include <cstddef>

namespace qm {

// The code page of the narrow texts job forms send to the server side: the one forms are
// authored in (GB2312), until a server configuration names another.
inline constexpr int kServerCodePage = 936;

// Raises EOleException "Expected <usage>" when fewer than `count` arguments came.
inline void NeedArgs(const VariantList& args, std::size_t count, const char* usage) {
  if (args.size() < count)
    throw EOleException(QStringLiteral("Expected %1").arg(QLatin1String(usage)));
}

// A value as text: a narrow text decoded from the code page, any other value as VarToStr gives
// it. Raises EConvertError for a list and what VarToStr raises for an automation object.
inline QString TextOf(const Variant& value, int codePage = kServerCodePage) {
  if (value.Type() == VarType::String) return CodePageToWide(value.NarrowBytes(), codePage);
  if (value.IsArray()) throw EConvertError(QStringLiteral("A list is not a text"));
  return VarToStr(value);
}

}  // namespace qm
