#pragma once
// KeyValueStore in a SQLite file. A transaction stays open between flushes, so
// set() costs no disk sync and flush() is one durable commit (synchronous=FULL):
// what was flushed survives a crash or a kill right after; what was set since
// the last flush is rolled back as a whole. Destroying the store flushes.
// Engine thread only.
#include <optional>
#include <string>

#include "platform/KeyValueStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace preflight {

class SqliteKeyValueStore : public KeyValueStore {
 public:
  // Opens or creates the database at fullPath; its directory must exist. When
  // that fails, ok() is false, error() says why, get() finds nothing, set() is
  // dropped and flush() answers false.
  explicit SqliteKeyValueStore(const std::string& fullPath);
  ~SqliteKeyValueStore() override;
  SqliteKeyValueStore(const SqliteKeyValueStore&) = delete;
  SqliteKeyValueStore& operator=(const SqliteKeyValueStore&) = delete;

  using KeyValueStore::get;
  std::optional<std::string> get(const std::string& key) override;
  void set(const std::string& key, const std::string& value) override;
  bool flush() override;

  bool ok() const { return db_ != nullptr; }
  const std::string& error() const { return error_; }

 private:
  bool exec(const char* sql);
  bool prepare();
  void fail(const std::string& what);
  void close();

  std::string path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  bool inTransaction_ = false;
  bool setFailed_ = false;  // a set since the last flush did not reach the database
  std::string error_;
};

}  // namespace preflight
