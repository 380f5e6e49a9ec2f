// A small layer over SQLite for the application server: a database opened in WAL mode, and
// statements whose values are always bound, never written into the SQL text.
#pragma once

#include "platform/Errors.h"
#include "platform/Variant.h"

#include <QString>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace qm::appserver {

// A database that cannot be opened or a statement that fails; the message is SQLite's.
QM_DECLARE_EXCEPTION(ESqlError, Exception);

class SqlStatement;

class SqlDatabase {
 public:
  // Opens (creating when missing) the file in WAL mode with full synchronisation: a commit
  // that returned is on disk, so an acknowledged job survives a killed server.
  explicit SqlDatabase(const QString& path);
  ~SqlDatabase();
  SqlDatabase(const SqlDatabase&) = delete;
  SqlDatabase& operator=(const SqlDatabase&) = delete;

  // Runs fixed SQL text without values (schema, transactions).
  void Exec(const char* sql);
  SqlStatement Prepare(const char* sql);
  std::int64_t LastInsertId() const;
  int Changes() const;
  sqlite3* Handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

class SqlStatement {
 public:
  SqlStatement(sqlite3* db, const char* sql);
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
  QString Text(int index) const;
  std::int64_t Int(int index) const;
  double Double(int index) const;
  std::string Blob(int index) const;
  bool IsNull(int index) const;

 private:
  void Check(int rc) const;
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// BEGIN IMMEDIATE on construction (the write lock is taken at once, so two writers never
// deadlock on an upgrade); rolled back unless committed. Writers of one process queue on a
// mutex first: SQLite's own busy wait sleeps and retries, which many connections of one server
// would spend most of their time doing. Other processes still meet the busy time-out.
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

}  // namespace qm::appserver
