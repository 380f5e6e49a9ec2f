// Shared pieces of the language layer: the language folder and message look-up in language
// packages.
#pragma once

#include "environment/CorvaneINI.h"

#include <QString>

namespace qm {

// The language folder of the configured user-interface code page ("...\MultiLanguage\CHS\"),
// or empty when the code page has no folder or the folder does not exist.
QString GetLanguageDir(TDesignType designType);

// The "Msg" text of the first element named `key` in the package `packageName`, or `def` when
// the package, the element or the attribute is missing. Never raises.
QString GetLangString(TDesignType designType, const QString& packageName, const QString& key,
                      const QString& def);

}  // namespace qm
