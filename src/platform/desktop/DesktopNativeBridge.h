#pragma once
// The desktop's stand-in for the app's native side. It plays the one part the
// launcher needs on every target: the Android alert method. That call is asked
// through the desktop's own alerts (the same dialog as every other alert), and
// the pressed button goes back through the call's callback as the Android side
// answers it, {"buttonIndex":"N"}. Every other call reaches no method (ok
// false, no value), so callers take their fallbacks, and callbacks passed
// along are never invoked. Engine thread only.
#include <functional>

#include "platform/Device.h"
#include "platform/NativeBridge.h"

namespace preflight {

class DesktopNativeBridge : public NativeBridge {
 public:
  using ShowAlert = std::function<void(const AlertRequest& alert, AlertCallback onPress)>;

  // Without showAlert the alert method is missing too.
  explicit DesktopNativeBridge(ShowAlert showAlert = nullptr) : showAlert_(std::move(showAlert)) {}

  BridgeResult callStaticMethod(const std::string& className, const std::string& method,
                                const std::vector<BridgeArg>& args, const std::string& signature) override;
  BridgeResult callClassMethod(const std::string&, const std::string&,
                               const std::map<std::string, BridgeArg>&) override {
    return {};
  }

 private:
  ShowAlert showAlert_;
};

}  // namespace preflight
