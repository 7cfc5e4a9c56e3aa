#include "platform/desktop/SqliteKeyValueStore.h"

#include <sqlite3.h>

#include "platform/Log.h"

namespace preflight {

SqliteKeyValueStore::SqliteKeyValueStore(const std::string& fullPath) : path_(fullPath) {
  int rc = sqlite3_open_v2(fullPath.c_str(), &db_,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    fail("cannot open");
    return;
  }
  // Another process with the same writable directory may hold the lock briefly.
  sqlite3_busy_timeout(db_, 2000);
  // Values are bytes: kept as blobs, so no text encoding ever touches them.
  // A new database's table is made in the first transaction, so it costs no
  // commit (and no disk syncs) of its own: the first flush makes it durable
  // with the first values.
  if (!exec("PRAGMA synchronous=FULL") || !exec("BEGIN") ||
      !exec("CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL)") ||
      !prepare()) {
    fail("cannot set up");
    return;
  }
  inTransaction_ = true;
}

SqliteKeyValueStore::~SqliteKeyValueStore() {
  if (db_) flush();
  close();
}

void SqliteKeyValueStore::close() {
  if (select_) sqlite3_finalize(select_);
  if (upsert_) sqlite3_finalize(upsert_);
  select_ = upsert_ = nullptr;
  if (db_) {
    if (inTransaction_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }
  db_ = nullptr;
  inTransaction_ = false;
}

void SqliteKeyValueStore::fail(const std::string& what) {
  error_ = what + " " + path_ + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
  log::printf("store: %s", error_.c_str());
  close();
}

bool SqliteKeyValueStore::exec(const char* sql) {
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool SqliteKeyValueStore::prepare() {
  return sqlite3_prepare_v2(db_, "SELECT value FROM kv WHERE key = ?1", -1, &select_, nullptr) == SQLITE_OK &&
         sqlite3_prepare_v2(db_,
                            "INSERT INTO kv (key, value) VALUES (?1, ?2) "
                            "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                            -1, &upsert_, nullptr) == SQLITE_OK;
}

std::optional<std::string> SqliteKeyValueStore::get(const std::string& key) {
  if (!db_) return std::nullopt;
  sqlite3_bind_text(select_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  std::optional<std::string> value;
  int rc = sqlite3_step(select_);
  if (rc == SQLITE_ROW) {
    auto* bytes = static_cast<const char*>(sqlite3_column_blob(select_, 0));
    value.emplace(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(select_, 0)));
  } else if (rc != SQLITE_DONE) {
    log::printf("store: cannot read %s: %s", key.c_str(), sqlite3_errmsg(db_));
  }
  sqlite3_reset(select_);
  sqlite3_clear_bindings(select_);
  return value;
}

void SqliteKeyValueStore::set(const std::string& key, const std::string& value) {
  if (!db_) return;
  if (!inTransaction_) inTransaction_ = exec("BEGIN");
  sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  // A zero-length blob needs a non-null pointer to stay a value rather than NULL.
  sqlite3_bind_blob(upsert_, 2, value.empty() ? "" : value.data(), static_cast<int>(value.size()),
                    SQLITE_TRANSIENT);
  if (sqlite3_step(upsert_) != SQLITE_DONE) {
    setFailed_ = true;
    log::printf("store: cannot write %s: %s", key.c_str(), sqlite3_errmsg(db_));
  }
  sqlite3_reset(upsert_);
  sqlite3_clear_bindings(upsert_);
}

bool SqliteKeyValueStore::flush() {
  if (!db_) return false;
  bool committed = !inTransaction_ || exec("COMMIT");
  if (!committed) log::printf("store: cannot commit %s: %s", path_.c_str(), sqlite3_errmsg(db_));
  // A failed COMMIT may leave the transaction open; close it so the next
  // BEGIN starts clean.
  if (!committed && !sqlite3_get_autocommit(db_)) exec("ROLLBACK");
  bool complete = committed && !setFailed_;
  setFailed_ = false;
  inTransaction_ = exec("BEGIN");
  return complete;
}

}  // namespace preflight
