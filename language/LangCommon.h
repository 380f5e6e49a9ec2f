// Shared pieces of the language layer: where language packages are found, message look-up in a
// package, and the small helpers with which packages are applied.
//
// Published properties are written with SetPropByPath, TrySetPropByPath and read with
// GetObjectPropByName of the property layer (platform/widgets/Properties.h, included here).
#pragma once

#include "environment/CorvaneINI.h"
#include "platform/XmlDocument.h"
#include "platform/widgets/Properties.h"

#include <QString>

namespace qm {

class TStrings;

// The language folder of the configured user-interface code page: the platform folder +
// "MultiLanguage/" + "CHS", "CHT" or "ENG" (for "936", "950", "437") + "/", both folders found
// without regard to letter case and named as they are spelt on disk. Empty when the code page
// has no folder, when there is no platform folder, or when the folder does not exist. The
// configuration is read on every call.
QString GetLanguageDir(TDesignType designType);

// The package file: the language folder + `packageName` + ".Lng", the file found without
// regard to letter case; the name as composed when there is no such file (relative, and so
// never found, when there is no language folder either).
QString LangPackageFile(TDesignType designType, const QString& packageName);
// The same in a language folder read before (GetLanguageDir), for several packages at once.
QString LangPackageFileIn(const QString& languageDir, const QString& packageName);

// The "Msg" text of the first element named `key` in the package `packageName` of the
// language folder (an empty attribute gives an empty text), else `def`. A package is parsed
// once and kept while its file is unchanged: its stamp (device, inode, size, modification time)
// is checked on every look-up, so an edited or replaced package is seen at once. Never raises; a
// package that exists but cannot be read is written to the alert log "LangCommon".
QString GetLangString(TDesignType designType, const QString& packageName, const QString& key,
                      const QString& def);

// Whether the two texts are equal without regard to letter case (names of properties, their
// types and path segments).
bool SameText(const QString& a, const char* b);

// Whether `name` can name an element in a package (and so be looked up by XPath): a letter or
// "_" followed by letters, digits and "_". Component names and message keys are such names.
bool IsPackageName(const QString& name);

// The text of an attribute node; empty for any other kind of node.
QString NodeText(const XmlNode& node);

// N of "Name_N": the text after the first "_" as an integer; -1 without "_" or when it is not
// an integer.
int ParseIndexSuffix(const QString& text);
// Name of "Name_N": the text before the first "_"; the whole text without one.
QString StripIndexSuffix(const QString& text);

// The highest line index a package may write; beyond it SetStringsLine does nothing, so that a
// package cannot make a list grow without bound.
inline constexpr int kMaxStringsLine = 65535;

// Makes `list` hold `text` at line n, appending empty lines as needed; nothing for n < 0 or
// n > kMaxStringsLine.
void SetStringsLine(TStrings* list, int n, const QString& text);

// The file read and parsed; ErrorCode() and ErrorReason() tell what went wrong.
XmlDocument LoadXmlFile(const QString& fileName);

}  // namespace qm
