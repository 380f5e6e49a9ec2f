// The host's service objects, which the host object hands to a job form: the counter, the
// validator and the lookup window. They read the company's data through the application
// server's module object "ReportCounterS.dmHostServices" (peers/appserver/ReportCounterS.h),
// so that a workstation needs no database of its own.
//
// Counter:        GetSysInfo(company) -> [0..1, 0..n-1] ([0, i] name, [1, i] value)
//                 GetCounter(name, argument, [company, db]) -> the server's answer; the name
//                   is sent in upper case ("SIMPLESQL" with [statement, field] gives the
//                   rows [[value], ...]; unknown statements are refused by the server)
// Validator:      ProductID, BaseLimited (read and write; kept for the queries)
//                 QueryData / CheckValue(table, key, db, parameters, out result) -> boolean,
//                   the row written into argument 4 (Empty when none)
// Lookup window:  F2GetData([table, key, parameters, several, search text, company, db, window
//                   handle, ...19 elements]) -> the row picked in the lookup dialog, Empty when
//                   cancelled; with `several` True the dialog lets the user pick any number of
//                   rows and the answer is the array of the rows picked (Empty for none)
//                 ShowInputDay([era calendar flag, YYYYMMDD, db]) -> YYYYMMDD picked, or ""
//                 GetPhrase(user, db, window handle) -> the phrase picked, or ""
// The host itself reads the user's new system messages when it starts (NewMessages).
#pragma once

#include "platform/Automation.h"
#include "platform/RemoteChannel.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace qm::host {

inline const QString kHostServicesProgId = QStringLiteral("ReportCounterS.dmHostServices");

// Where the services read: the module object over a socket connection to the application
// server, or, for the address "127.0.0.1", created in this process through CreateOleObject as
// the job form's local mode does. Connected at the first call and kept. Over a socket the
// user logs in first (Login) and every connection presents the session ticket; after a server
// restart the connection is opened again with the same ticket (a call while the server is
// away raises with the reason).
class HostDataSource {
 public:
  HostDataSource(QString address, int port);
  // The first address and port of the client configuration's server list; without one the
  // address is empty and every call raises.
  static std::shared_ptr<HostDataSource> FromClientConfiguration();

  const QString& Address() const { return address_; }
  int Port() const { return port_; }
  bool Local() const { return address_ == QLatin1String("127.0.0.1"); }
  // The user the module object serves the user's own data for (the messages); applies at the
  // connection.
  void SetUser(const QString& user) { user_ = user; }
  // The certificate authorities of an encrypted connection (RemoteConnection::SetTlsAuthority).
  void SetTlsAuthority(const QString& file) { tlsAuthority_ = file; }
  // Logs `user` of `company` in at the server and keeps the session ticket, which this
  // source's connections and the host's job forms present from then on. Nothing to do for the
  // in-process object. Raises EOleException with the server's reason, EOleError when the server
  // cannot be reached.
  void Login(const QString& user, const QString& company, const QByteArray& password);
  // The session ticket of the login; empty before one, or for the in-process object.
  const QString& Ticket() const { return ticket_; }

  // Connects (or creates the object) when not done yet; raises EOleError when it cannot.
  void Connect();
  // Calls a method of the module object; by-reference arguments come back in `args`.
  Variant Call(const QString& name, VariantList& args);

 private:
  QString address_;
  int port_;
  QString user_;
  QString ticket_;
  QString tlsAuthority_;
  RemoteConnection connection_;
  DispatchPtr object_;
};

using HostDataSourcePtr = std::shared_ptr<HostDataSource>;

// The unread system messages of the source's user, oldest first; they are read from then on.
// Raises when the source cannot be reached.
QStringList NewMessages(const HostDataSourcePtr& source, const QString& user);

// New service objects on a data source (connected first, so that an unreachable server makes
// the creation fail, not the first call).
DispatchPtr NewCounterObject(const HostDataSourcePtr& source);
DispatchPtr NewValidatorObject(const HostDataSourcePtr& source);
DispatchPtr NewLookupWindowObject(const HostDataSourcePtr& source);

}  // namespace qm::host
