// Checked message formatting with the platform's format syntax:
//   %[index:][-][width][.precision]type   with type d u e f g n m p s x, and %% for "%".
// Arguments are Variants. A specifier that does not fit its argument (a text for %d, a missing
// argument) raises EConvertError "Format '<pattern>' invalid or incompatible with argument"
// instead of reading past the arguments.
#pragma once

#include "platform/Variant.h"

namespace qm {

QString Format(const QString& pattern, const VariantList& args);

}  // namespace qm
