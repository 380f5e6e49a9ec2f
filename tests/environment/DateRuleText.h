// A date rule's text from its fields, as the tests of date rules and schedules write them.
#pragma once

#include <QStringList>

#include <initializer_list>

#include "environment/schedule/DateRules.h"

namespace qm::test {

inline QString Rule(std::initializer_list<const char*> fields) {
  QStringList parts;
  for (const char* f : fields) parts << QString::fromUtf8(f);
  return parts.join(kDateRuleSeparator);
}

}  // namespace qm::test
