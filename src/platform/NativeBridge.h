#pragma once
// Bridges to the app's native side. Calls are synchronous on the engine thread;
// a callback passed along is invoked later on the same thread, if ever.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace preflight {

using BridgeCallback = std::function<void(const std::string& answer)>;
using BridgeArg = std::variant<std::string, std::vector<std::string>, BridgeCallback>;

struct BridgeResult {
  bool ok = false;                   // the call reached a method
  std::optional<std::string> value;  // its answer; nullopt for none
};

class NativeBridge {
 public:
  virtual ~NativeBridge() = default;
  // Android: a static method of a Java class, with a JNI signature. Callbacks
  // travel as integer function handles.
  virtual BridgeResult callStaticMethod(const std::string& className, const std::string& method,
                                        const std::vector<BridgeArg>& args, const std::string& signature) = 0;
  // iOS: a class method taking one dictionary.
  virtual BridgeResult callClassMethod(const std::string& className, const std::string& method,
                                       const std::map<std::string, BridgeArg>& dict) = 0;
};

}  // namespace preflight
