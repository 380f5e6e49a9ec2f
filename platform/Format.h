// Checked message formatting with the platform's format syntax:
//   %[index:][-][width][.precision]type   with type d u e f g n m p s x, and %% for "%".
// Arguments are Variants: d u x take an Integer; e f g n m take an Integer, Double or Date;
// s takes narrow or wide text only; p takes a Dispatch. "*" takes a width or precision from
// the arguments, "%1:s" sets the (zero-based) argument index from which later ones go on.
// Precision: least digits for d u x, decimals for f n m (default 2), significant digits for
// e g (default 15), the most characters for s. Floats round half away from zero; n and m
// group thousands. A specifier that does not fit its argument (a text for %d, a number for
// %s, a missing argument) raises EConvertError "Format '<pattern>' invalid or incompatible
// with argument" instead of reading past the arguments; extra arguments are ignored.
#pragma once

#include "platform/Variant.h"

namespace qm {

QString Format(const QString& pattern, const VariantList& args);

}  // namespace qm
