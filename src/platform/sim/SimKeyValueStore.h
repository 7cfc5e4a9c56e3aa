#pragma once
// An in-memory key-value store. Keeps apart what was set and what a flush made
// durable, so a test can see what would survive a crash. Engine thread only.
#include <map>
#include <optional>
#include <string>

#include "platform/KeyValueStore.h"

namespace preflight::sim {

class SimKeyValueStore : public KeyValueStore {
 public:
  using KeyValueStore::get;
  std::optional<std::string> get(const std::string& key) override {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  void set(const std::string& key, const std::string& value) override { values_[key] = value; }
  bool flush() override {
    ++flushes_;
    if (failFlush_) return false;
    durable_ = values_;
    return true;
  }

  int flushCount() const { return flushes_; }
  // While on, every flush fails and nothing becomes durable.
  void setFlushFails(bool on) { failFlush_ = on; }
  const std::map<std::string, std::string>& values() const { return values_; }
  const std::map<std::string, std::string>& durable() const { return durable_; }

 private:
  std::map<std::string, std::string> values_;
  std::map<std::string, std::string> durable_;
  int flushes_ = 0;
  bool failFlush_ = false;
};

}  // namespace preflight::sim
