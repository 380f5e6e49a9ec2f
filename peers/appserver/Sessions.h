// Who may log in to the application server, and the sessions their logins open.
//
// A user account belongs to one company and holds an Argon2id hash of its password
// (libsodium's crypto_pwhash_str); an account without a hash cannot log in. A login with the
// right password answers a session ticket: 32 random bytes as 64 hexadecimal digits. Only a
// hash of the ticket (SHA-256) is stored, with the user, the company and the moment it expires;
// a connection presents the ticket when it opens its module object, and is then that user's
// of that company. Changing a password or disabling the account ends its sessions.
//
// Tables (AppServerSchema.cpp):
//   APP_USERS  USER_ID (key, without regard to case), COMPANY_ID, PASSWORD_HASH (NULL: no
//              login), DISABLED (1: no login, no session), CHANGED (automation date)
//   SESSIONS   TICKET_HASH (key), USER_ID, COMPANY_ID, CREATED, EXPIRES (automation dates in
//              UTC, UtcNow, so that every server of a group sees a session end at once)
#pragma once

#include "peers/appserver/SqlDb.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm::appserver {

// A login, a ticket or an account change refused; the message says why. A wrong user and a
// wrong password give the same message.
QM_DECLARE_EXCEPTION(EAuthRefused, Exception);

// The user and company a session acts for.
struct SessionOwner {
  QString User;
  QString Company;
};

struct IssuedTicket {
  QString Ticket;   // handed to the client once, never stored
  QString User;     // as the account writes it
  QString Company;
  double Expires = 0;  // automation date
};

struct Account {
  QString User;
  QString Company;
  bool HasPassword = false;
  bool Disabled = false;
};

class Accounts {
 public:
  explicit Accounts(SqlDatabase& db) : db_(db) {}

  // A new account of a company; an empty password leaves it without login (set one with
  // SetPassword). Raises EAuthRefused when the user exists or a name is empty.
  void AddUser(const QString& user, const QString& company, const QByteArray& password);
  // Replaces the password and ends the user's sessions. Raises EAuthRefused for an unknown
  // user or an empty password.
  void SetPassword(const QString& user, const QByteArray& password);
  // Disables (ending its sessions) or enables an account; raises EAuthRefused when unknown.
  void SetDisabled(const QString& user, bool disabled);
  std::optional<Account> Find(const QString& user);
  // The users of a company, by code.
  QStringList CompanyUsers(const QString& company);

  // Checks the password and opens a session that lasts `lifetimeDays` from `now`. An empty
  // company accepts the account's own; another than the account's is refused. Raises
  // EAuthRefused with the reason.
  IssuedTicket Login(const QString& user, const QString& company, const QByteArray& password,
                     double now, double lifetimeDays);
  // The owner of a ticket that is still valid at `now` and whose account is enabled.
  std::optional<SessionOwner> Session(const QString& ticket, double now);
  // Ends every session of a user.
  void EndSessions(const QString& user);

 private:
  SqlDatabase& db_;
};

// An Argon2id hash of a password in libsodium's string form, and its check.
QString HashPassword(const QByteArray& password);
bool PasswordMatches(const QString& hash, const QByteArray& password);

}  // namespace qm::appserver
