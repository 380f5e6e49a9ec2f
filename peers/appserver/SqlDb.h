// A small layer over the application server's database: SQLite (one file, the default) or
// PostgreSQL (a server that several application servers share). Statements are written once,
// with "?" or "?N" placeholders, and their values are always bound, never written into the SQL
// text; the few places where the two engines differ ask the database for its dialect.
#pragma once

#include "platform/Errors.h"
#include "platform/Variant.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;

namespace qm::appserver {

// A database that cannot be opened or a statement that fails; the message is the engine's.
QM_DECLARE_EXCEPTION(ESqlError, Exception);

// Where the server's data lives.
struct StorageSettings {
  enum class Engine { Sqlite, Postgres };
  Engine Kind = Engine::Sqlite;
  QString Path;  // SQLite: the database file
  // PostgreSQL: libpq connection keywords and values. A "dbname" that holds a whole connection
  // string ("host=... dbname=...") is read as one when ExpandDbName is set.
  std::vector<std::pair<QByteArray, QByteArray>> Connection;
  bool ExpandDbName = false;

  // The database for people to read: the file, or the server and database name; never a
  // password.
  QString Describe() const;
};

class SqlStatement;

// One engine's connection and statements; SqlDatabase and SqlStatement hand their work to it.
class SqlStatementImpl {
 public:
  virtual ~SqlStatementImpl() = default;
  virtual void BindNull(int index) = 0;
  virtual void BindText(int index, const QString& text) = 0;
  virtual void BindInt(int index, std::int64_t number) = 0;
  virtual void BindDouble(int index, double number) = 0;
  virtual void BindBlob(int index, std::string_view bytes) = 0;
  // Whether the engine keeps each value in the kind it was bound in (SQLite).
  virtual bool KeepsKinds() const = 0;
  virtual bool Step() = 0;
  virtual void Reset() = 0;
  virtual int ColumnCount() const = 0;
  virtual Variant Column(int index) const = 0;
  virtual QString Text(int index) const = 0;
  virtual std::int64_t Int(int index) const = 0;
  virtual double Double(int index) const = 0;
  virtual std::string Blob(int index) const = 0;
  virtual bool IsNull(int index) const = 0;
};

class SqlConnection {
 public:
  virtual ~SqlConnection() = default;
  virtual void Exec(const char* sql) = 0;
  virtual std::unique_ptr<SqlStatementImpl> Prepare(const char* sql) = 0;
  virtual int Changes() const = 0;
  virtual void Begin() = 0;
};

class SqlDatabase {
 public:
  // SQLite: opens (creating when missing) the file in WAL mode with full synchronisation: a
  // commit that returned is on disk, so an acknowledged job survives a killed server.
  explicit SqlDatabase(const QString& path);
  // The database the settings name; PostgreSQL's connection is made at once.
  explicit SqlDatabase(const StorageSettings& settings);
  ~SqlDatabase();
  SqlDatabase(const SqlDatabase&) = delete;
  SqlDatabase& operator=(const SqlDatabase&) = delete;

  // Runs fixed SQL text without values (schema, transactions).
  void Exec(const char* sql);
  SqlStatement Prepare(const char* sql);
  // Rows the last statement that ran inserted, changed or deleted.
  int Changes() const;

  bool IsPostgres() const { return kind_ == StorageSettings::Engine::Postgres; }
  // Appended to a SELECT whose rows the transaction goes on to change: PostgreSQL locks them
  // ("FOR UPDATE"; with skipLocked rows another transaction holds are passed over); SQLite's
  // transactions hold the whole database already.
  const char* LockRows(bool skipLocked = false) const;
  // The SQLite handle (for its online backup); null for PostgreSQL.
  sqlite3* Handle() const { return sqlite_; }

 private:
  friend class SqlTransaction;
  StorageSettings::Engine kind_ = StorageSettings::Engine::Sqlite;
  std::unique_ptr<SqlConnection> connection_;
  sqlite3* sqlite_ = nullptr;
};

class SqlStatement {
 public:
  explicit SqlStatement(std::unique_ptr<SqlStatementImpl> impl);
  ~SqlStatement();
  SqlStatement(SqlStatement&& other) noexcept;
  SqlStatement(const SqlStatement&) = delete;
  SqlStatement& operator=(const SqlStatement&) = delete;
  SqlStatement& operator=(SqlStatement&&) = delete;

  // Parameters count from 1. A Variant keeps its kind: wide text is TEXT, narrow text BLOB,
  // Integer and Boolean INTEGER, Double and Date REAL, Empty and Null NULL; arrays and
  // objects raise.
  SqlStatement& Bind(int index, const Variant& value);
  SqlStatement& Bind(int index, const QString& text);
  SqlStatement& Bind(int index, std::int64_t number);
  SqlStatement& BindDouble(int index, double number);
  SqlStatement& BindBlob(int index, std::string_view bytes);
  // A value for a column that keeps every value in the kind it came in (the saved condition
  // schemes): ColumnKept gives back the same kind. SQLite keeps kinds itself; PostgreSQL's
  // columns have one type, so there the value is stored as bytes that say their kind (see
  // KeptBytes), and two values are equal when their kind and content are (SQLite also takes
  // the whole number 1 and the real number 1.0 for equal; these bytes do not).
  SqlStatement& BindKept(int index, const Variant& value);

  // Steps once: true when a row is ready.
  bool Step();
  // Steps to the end, for statements that return no rows.
  void Run();
  // Makes the statement ready to run again with new values.
  void Reset();

  // Number of columns of the statement's rows.
  int ColumnCount() const;
  // Columns count from 0. Column() gives back the Variant kind Bind() stored.
  Variant Column(int index) const;
  Variant ColumnKept(int index) const;
  QString Text(int index) const;
  std::int64_t Int(int index) const;
  double Double(int index) const;
  std::string Blob(int index) const;
  bool IsNull(int index) const;

 private:
  std::unique_ptr<SqlStatementImpl> impl_;
};

// Begins a transaction that is rolled back unless committed. SQLite: BEGIN IMMEDIATE (the
// write lock is taken at once, so two writers never deadlock on an upgrade), and writers of
// one process queue on a mutex first: SQLite's own busy wait sleeps and retries, which many
// connections of one server would spend most of their time doing. Other processes still meet
// the busy time-out. PostgreSQL: BEGIN at READ COMMITTED; rows that are read and then changed
// are locked with LockRows().
class SqlTransaction {
 public:
  explicit SqlTransaction(SqlDatabase& db);
  ~SqlTransaction();
  SqlTransaction(const SqlTransaction&) = delete;
  SqlTransaction& operator=(const SqlTransaction&) = delete;
  void Commit();

 private:
  std::unique_lock<std::mutex> writer_;
  SqlDatabase& db_;
  bool done_ = false;
};

// The PostgreSQL connection (SqlDbPg.cpp).
std::unique_ptr<SqlConnection> ConnectPostgres(const StorageSettings& settings);

// The bytes a kept value is stored as in PostgreSQL, and back (a kind byte, then the value).
std::string KeptBytes(const Variant& value);
Variant FromKeptBytes(std::string_view bytes);

}  // namespace qm::appserver
