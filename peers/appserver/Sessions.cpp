/*
 * Keeps user accounts and login sessions in the APP_USERS and SESSIONS tables through SqlDatabase,
 * with libsodium for password hashes, random tickets and ticket digests. Every change runs inside
 * a SqlTransaction, so a refusal raised after a write skips Commit and the transaction's
 * destructor rolls it back. Login and Session meet only through TicketHash: Login stores the
 * digest of the ticket it issues, and Session digests the presented ticket the same way to find
 * its row.
 */
#include "peers/appserver/Sessions.h"

#include <sodium.h>

#include <array>
#include <string>

namespace qm::appserver {

namespace {

const QString kWrongLogin = QStringLiteral("Wrong user or password");

void NeedSodium() {
  // The static is initialised once per process. A failed sodium_init is remembered, so every later
  // call raises too.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw EAuthRefused(QStringLiteral("The password library cannot be initialised"));
}

// The stored form of a ticket: SHA-256, hexadecimal.
QString TicketHash(const QString& ticket) {
  // A ticket from NewTicket is plain hexadecimal, so Latin-1 keeps its characters as they are. The
  // 32-byte digest becomes 64 hexadecimal digits.
  const QByteArray bytes = ticket.toLatin1();
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.constData()),
                     static_cast<unsigned long long>(bytes.size()));
  return QString::fromLatin1(
      QByteArray(reinterpret_cast<const char*>(digest.data()), digest.size()).toHex());
}

QString NewTicket() {
  std::array<unsigned char, 32> random{};
  randombytes_buf(random.data(), random.size());
  const QString ticket = QString::fromLatin1(
      QByteArray(reinterpret_cast<const char*>(random.data()), random.size()).toHex());
  // The raw random bytes are wiped once their hexadecimal text exists.
  sodium_memzero(random.data(), random.size());
  return ticket;
}

// A hash that no password matches by chance, checked for unknown users so that a login takes
// as long whether the user exists or not.
const QString& DecoyHash() {
  // Built on first use and kept for the process; after that, only its verification costs time.
  static const QString hash = [] {
    std::array<unsigned char, 32> random{};
    randombytes_buf(random.data(), random.size());
    return HashPassword(QByteArray(reinterpret_cast<const char*>(random.data()), random.size()));
  }();
  return hash;
}

void NeedName(const QString& value, const char* what) {
  if (value.trimmed().isEmpty())
    throw EAuthRefused(QStringLiteral("The %1 must not be empty").arg(QLatin1String(what)));
}

}  // namespace

QString HashPassword(const QByteArray& password) {
  NeedSodium();
  // The buffer holds the NUL-terminated string form, which also records the algorithm, its limits
  // and the salt, so PasswordMatches needs nothing else.
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.constData(),
                        static_cast<unsigned long long>(password.size()),
                        crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw EAuthRefused(QStringLiteral("Not enough memory to hash the password"));
  return QString::fromLatin1(hash);
}

bool PasswordMatches(const QString& hash, const QByteArray& password) {
  NeedSodium();
  const QByteArray stored = hash.toLatin1();
  return crypto_pwhash_str_verify(stored.constData(), password.constData(),
                                  static_cast<unsigned long long>(password.size())) == 0;
}

void Accounts::AddUser(const QString& user, const QString& company,
                       const QByteArray& password) {
  NeedName(user, "user");
  NeedName(company, "company");
  // An empty password stores NULL, which Login's query skips, so the account cannot log in.
  const QString hash = password.isEmpty() ? QString() : HashPassword(password);
  SqlTransaction transaction(db_);
  // The check runs inside the same transaction as the insert; a duplicate raises before anything
  // is written.
  if (Find(user)) throw EAuthRefused(QStringLiteral("The user %1 exists already").arg(user));
  SqlStatement insert = db_.Prepare(
      "INSERT INTO APP_USERS(USER_ID, COMPANY_ID, PASSWORD_HASH, DISABLED, CHANGED) "
      "VALUES (?,?,?,0,?)");
  insert.Bind(1, user.trimmed()).Bind(2, company.trimmed());
  insert.Bind(3, hash.isEmpty() ? Variant::Null() : Variant(hash)).BindDouble(4, Now());
  insert.Run();
  transaction.Commit();
}

void Accounts::SetPassword(const QString& user, const QByteArray& password) {
  if (password.isEmpty()) throw EAuthRefused(QStringLiteral("The password must not be empty"));
  // The hash is computed before the transaction begins, so the slow Argon2 work is not done while
  // the write transaction is open.
  const QString hash = HashPassword(password);
  SqlTransaction transaction(db_);
  SqlStatement update =
      db_.Prepare("UPDATE APP_USERS SET PASSWORD_HASH=?, CHANGED=? WHERE USER_ID=?");
  update.Bind(1, hash).BindDouble(2, Now()).Bind(3, user.trimmed());
  update.Run();
  // Changes counts the rows the UPDATE touched. Zero means there is no such user, and the throw
  // skips Commit, so the destructor rolls back.
  if (db_.Changes() == 0) throw EAuthRefused(QStringLiteral("There is no user %1").arg(user));
  // The sessions end in the same transaction as the new hash, so both are committed together or
  // neither is.
  EndSessions(user);
  transaction.Commit();
}

void Accounts::SetDisabled(const QString& user, bool disabled) {
  SqlTransaction transaction(db_);
  SqlStatement update = db_.Prepare("UPDATE APP_USERS SET DISABLED=?, CHANGED=? WHERE USER_ID=?");
  update.Bind(1, std::int64_t{disabled ? 1 : 0}).BindDouble(2, Now()).Bind(3, user.trimmed());
  update.Run();
  if (db_.Changes() == 0) throw EAuthRefused(QStringLiteral("There is no user %1").arg(user));
  // Enabling an account leaves the sessions table alone; sessions ended on disabling stay ended.
  if (disabled) EndSessions(user);
  transaction.Commit();
}

std::optional<Account> Accounts::Find(const QString& user) {
  SqlStatement select = db_.Prepare(
      "SELECT USER_ID, COMPANY_ID, PASSWORD_HASH IS NOT NULL, DISABLED FROM APP_USERS "
      "WHERE USER_ID=?");
  select.Bind(1, user.trimmed());
  if (!select.Step()) return std::nullopt;
  // The third column is the SQL truth value of PASSWORD_HASH IS NOT NULL, read as 0 or 1.
  return Account{select.Text(0), select.Text(1), select.Int(2) != 0, select.Int(3) != 0};
}

QStringList Accounts::CompanyUsers(const QString& company) {
  SqlStatement select =
      db_.Prepare("SELECT USER_ID FROM APP_USERS WHERE COMPANY_ID=? ORDER BY USER_ID");
  select.Bind(1, company.trimmed());
  QStringList users;
  while (select.Step()) users << select.Text(0);
  return users;
}

IssuedTicket Accounts::Login(const QString& user, const QString& company,
                             const QByteArray& password, double now, double lifetimeDays) {
  QString hash;
  {
    SqlStatement select =
        db_.Prepare("SELECT PASSWORD_HASH FROM APP_USERS WHERE USER_ID=? AND "
                    "PASSWORD_HASH IS NOT NULL");
    select.Bind(1, user.trimmed());
    if (select.Step()) hash = select.Text(0);
  }
  // An unknown user, and a user without a password, both leave hash empty here.
  const bool known = !hash.isEmpty();
  // PasswordMatches is evaluated first, against the decoy hash for an unknown user, so an Argon2
  // check runs on every attempt before `known` and the empty password are weighed. All three
  // failures give the same message.
  if (!PasswordMatches(known ? hash : DecoyHash(), password) || !known || password.isEmpty())
    throw EAuthRefused(kWrongLogin);
  const Account account = Find(user).value_or(Account{});
  if (account.Disabled)
    throw EAuthRefused(QStringLiteral("The user %1 is disabled").arg(account.User));
  // An empty company accepts the account's own. Otherwise the names compare without regard to
  // case, so "acme" matches "ACME".
  if (!company.trimmed().isEmpty() &&
      company.trimmed().compare(account.Company, Qt::CaseInsensitive) != 0)
    throw EAuthRefused(QStringLiteral("The user %1 belongs to the company %2, not %3")
                           .arg(account.User, account.Company, company.trimmed()));
  // Expires is a day count: now 45000.25 with lifetimeDays 7 gives 45007.25.
  IssuedTicket issued{NewTicket(), account.User, account.Company, now + lifetimeDays};
  SqlTransaction transaction(db_);
  // Each login also deletes the sessions already expired at `now`, in the same transaction as the
  // new one.
  SqlStatement prune = db_.Prepare("DELETE FROM SESSIONS WHERE EXPIRES<?");
  prune.BindDouble(1, now);
  prune.Run();
  SqlStatement insert = db_.Prepare(
      "INSERT INTO SESSIONS(TICKET_HASH, USER_ID, COMPANY_ID, CREATED, EXPIRES) "
      "VALUES (?,?,?,?,?)");
  insert.Bind(1, TicketHash(issued.Ticket)).Bind(2, issued.User).Bind(3, issued.Company);
  insert.BindDouble(4, now).BindDouble(5, issued.Expires);
  insert.Run();
  transaction.Commit();
  return issued;
}

std::optional<SessionOwner> Accounts::Session(const QString& ticket, double now) {
  NeedSodium();
  SqlStatement select = db_.Prepare(
      "SELECT S.USER_ID, S.COMPANY_ID FROM SESSIONS S JOIN APP_USERS U ON U.USER_ID=S.USER_ID "
      "WHERE S.TICKET_HASH=? AND S.EXPIRES>? AND U.DISABLED=0");
  // The presented ticket is trimmed and digested as Login digested the issued one. EXPIRES>now
  // drops a session at its expiry moment, and the join drops the sessions of disabled accounts.
  select.Bind(1, TicketHash(ticket.trimmed())).BindDouble(2, now);
  if (!select.Step()) return std::nullopt;
  return SessionOwner{select.Text(0), select.Text(1)};
}

void Accounts::EndSessions(const QString& user) {
  // Has no transaction of its own: SetPassword and SetDisabled call it inside theirs.
  SqlStatement remove = db_.Prepare("DELETE FROM SESSIONS WHERE USER_ID=?");
  remove.Bind(1, user.trimmed());
  remove.Run();
}

}  // namespace qm::appserver
