#pragma once
// A scripted native bridge. A test sets what each class+method answers (or
// that it fails); every call is recorded with its arguments, and callbacks
// passed along are kept so the test can invoke them with an answer text, as
// the native side would later. A class+method with no script fails, as a
// missing native class does. Engine thread only.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/NativeBridge.h"

namespace preflight::sim {

struct SimBridgeCall {
  enum class Kind { Static, Class };
  Kind kind;
  std::string className;
  std::string method;
  std::string signature;                  // Static calls only
  std::vector<BridgeArg> args;            // Static calls only
  std::map<std::string, BridgeArg> dict;  // Class calls only

  // The text argument at position i (Static) or under key (Class); "" if none.
  std::string text(std::size_t i) const;
  std::string text(const std::string& key) const;
  // The first callback passed along, or an empty function.
  BridgeCallback callback() const;
};

class SimNativeBridge : public NativeBridge {
 public:
  using Script = std::function<BridgeResult(const SimBridgeCall&)>;

  // Every call of the method succeeds with this value (nullopt: no value).
  void answer(const std::string& className, const std::string& method, std::optional<std::string> value);
  void answer(const std::string& className, const std::string& method, Script script);
  // Every call of the method reports failure.
  void fail(const std::string& className, const std::string& method);

  const std::vector<SimBridgeCall>& calls() const { return calls_; }
  std::vector<SimBridgeCall> callsOf(const std::string& className, const std::string& method) const;
  // Invokes the callback of the latest call that passed one; false when none did.
  bool invokeLastCallback(const std::string& answer);

  BridgeResult callStaticMethod(const std::string& className, const std::string& method,
                                const std::vector<BridgeArg>& args, const std::string& signature) override;
  BridgeResult callClassMethod(const std::string& className, const std::string& method,
                               const std::map<std::string, BridgeArg>& dict) override;

 private:
  BridgeResult run(SimBridgeCall call);

  std::map<std::pair<std::string, std::string>, Script> scripts_;
  std::vector<SimBridgeCall> calls_;
};

}  // namespace preflight::sim
