#pragma once
// A desktop has no native side: every call reports that it reached no method
// (ok false, no value), so callers take their fallbacks. Callbacks passed along
// are never invoked.
#include "platform/NativeBridge.h"

namespace preflight {

class DesktopNativeBridge : public NativeBridge {
 public:
  BridgeResult callStaticMethod(const std::string&, const std::string&, const std::vector<BridgeArg>&,
                                const std::string&) override {
    return {};
  }
  BridgeResult callClassMethod(const std::string&, const std::string&,
                               const std::map<std::string, BridgeArg>&) override {
    return {};
  }
};

}  // namespace preflight
