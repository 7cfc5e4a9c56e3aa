#pragma once
// The persistent key-value store of texts. Engine thread only.
#include <optional>
#include <string>

namespace preflight {

class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;
  virtual std::optional<std::string> get(const std::string& key) = 0;
  std::string get(const std::string& key, const std::string& fallback) { return get(key).value_or(fallback); }
  virtual void set(const std::string& key, const std::string& value) = 0;
  // Makes every set so far durable. False when the commit failed.
  virtual bool flush() = 0;
};

}  // namespace preflight
