// Shared pieces of the language layer: the design type that selects the client or the server
// configuration, the language folder, and message look-up in language packages.
#pragma once

#include <QObject>
#include <QString>

namespace qm {
namespace design {
Q_NAMESPACE
// Whether a converter or a language controller reads the client or the server configuration.
enum TDesignType { dtClient, dtServer };
Q_ENUM_NS(TDesignType)
}  // namespace design
using design::TDesignType;
using design::dtClient;
using design::dtServer;

// The language folder of the configured user-interface code page ("...\MultiLanguage\CHS\"),
// or empty when the code page has no folder or the folder does not exist.
QString GetLanguageDir(TDesignType designType);

// The "Msg" text of the first element named `key` in the package `packageName`, or `def` when
// the package, the element or the attribute is missing. Never raises.
QString GetLangString(TDesignType designType, const QString& packageName, const QString& key,
                      const QString& def);

}  // namespace qm
