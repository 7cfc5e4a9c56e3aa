/*
 * Answers native calls from scripts keyed by class and method, and logs them. Both kinds of call
 * are packed into a SimBridgeCall and go through run(), which records the call and then runs its
 * script, if there is one. The log also serves as the store of callbacks: invokeLastCallback()
 * finds them there.
 */
#include "platform/sim/SimNativeBridge.h"

namespace preflight::sim {
namespace {

std::string textOf(const BridgeArg& a) {
  auto s = std::get_if<std::string>(&a);
  return s ? *s : std::string();
}

}  // namespace

std::string SimBridgeCall::text(std::size_t i) const { return i < args.size() ? textOf(args[i]) : ""; }

std::string SimBridgeCall::text(const std::string& key) const {
  auto it = dict.find(key);
  return it == dict.end() ? "" : textOf(it->second);
}

// Positional arguments are searched in order, then the dict in key order.
BridgeCallback SimBridgeCall::callback() const {
  for (const BridgeArg& a : args) {
    if (auto cb = std::get_if<BridgeCallback>(&a)) return *cb;
  }
  for (const auto& [key, a] : dict) {
    if (auto cb = std::get_if<BridgeCallback>(&a)) return *cb;
  }
  return {};
}

void SimNativeBridge::answer(const std::string& className, const std::string& method,
                             std::optional<std::string> value) {
  // A fixed value is stored as a script too, so run() has one kind of answer to handle.
  answer(className, method, [value](const SimBridgeCall&) { return BridgeResult{true, value}; });
}

void SimNativeBridge::answer(const std::string& className, const std::string& method, Script script) {
  scripts_[{className, method}] = std::move(script);
}

void SimNativeBridge::fail(const std::string& className, const std::string& method) {
  // Having no script is what makes a call fail; a later answer() sets one again.
  scripts_.erase({className, method});
}

std::vector<SimBridgeCall> SimNativeBridge::callsOf(const std::string& className,
                                                    const std::string& method) const {
  std::vector<SimBridgeCall> out;
  for (const SimBridgeCall& c : calls_) {
    if (c.className == className && c.method == method) out.push_back(c);
  }
  return out;
}

bool SimNativeBridge::invokeLastCallback(const std::string& answer) {
  for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
    if (BridgeCallback cb = it->callback()) {
      // cb is a copy and the loop ends here, so the callback may make new calls that move the
      // contents of calls_. The call stays in the log, so invoking again reaches the same callback
      // unless a newer call passed one.
      cb(answer);
      return true;
    }
  }
  return false;
}

BridgeResult SimNativeBridge::callStaticMethod(const std::string& className, const std::string& method,
                                               const std::vector<BridgeArg>& args,
                                               const std::string& signature) {
  return run(SimBridgeCall{SimBridgeCall::Kind::Static, className, method, signature, args, {}});
}

BridgeResult SimNativeBridge::callClassMethod(const std::string& className, const std::string& method,
                                              const std::map<std::string, BridgeArg>& dict) {
  return run(SimBridgeCall{SimBridgeCall::Kind::Class, className, method, "", {}, dict});
}

BridgeResult SimNativeBridge::run(SimBridgeCall call) {
  // Recorded before the lookup, so calls that fail are logged as well.
  calls_.push_back(std::move(call));
  auto it = scripts_.find({calls_.back().className, calls_.back().method});
  if (it == scripts_.end()) return BridgeResult{false, std::nullopt};
  // A copy: the script may re-script the bridge or call it again.
  Script script = it->second;
  // A nested call grows calls_ and may move its elements while the script is still reading its
  // argument.
  SimBridgeCall copy = calls_.back();
  return script(copy);
}

}  // namespace preflight::sim
