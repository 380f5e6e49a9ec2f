// The host shell's automation object, handed to the module's controller as its HostObject.
#pragma once

#include "peers/host/HostServices.h"
#include "platform/Automation.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace qm::host {

// Message texts by code ("E;000038"), read from the host's catalog file.
class MessageCatalog {
 public:
  // Lines "<type>;<number>=<text>"; "#" starts a comment; "\r" in a text is a line break.
  static MessageCatalog Load(const QString& path);
  static MessageCatalog Parse(const QString& text);
  // The text of a message, or a text naming the code when the catalog has none.
  QString Text(const QString& type, const QString& number) const;
  int Count() const { return static_cast<int>(texts_.size()); }

 private:
  QHash<QString, QString> texts_;  // "E;000038" -> text
};

// GetMessage(type, number), CallHelp([module prefix, topic]), ProductID, GetFileList([file])
// (the file information of a server library: the text of the file given with --file-list, else
// what the update source of the client configuration, "[Update] Source", publishes for the
// file as "<source>/<file>.info"; empty when there is none or it cannot be reached);
// Com_Counter(), Com_Validator() and Com_F2Window() each answer a new service object
// (HostServices.h) on the host's data source, and raise when the application server cannot be
// reached, which the job form takes as a missing service. GetSessionTicket() answers the
// ticket the host logged its user in with (empty without a login), which a job form's
// connection presents when it opens its module object.
class HostObject final : public AutomationObject {
 public:
  HostObject(MessageCatalog catalog, int productId, QString fileListPath,
             HostDataSourcePtr services);
  // Help requests received, each "<module prefix> <topic>".
  const QStringList& HelpRequests() const { return helpRequests_; }

 private:
  MessageCatalog catalog_;
  int productId_;
  QString fileListPath_;
  HostDataSourcePtr services_;
  QStringList helpRequests_;
};

}  // namespace qm::host
