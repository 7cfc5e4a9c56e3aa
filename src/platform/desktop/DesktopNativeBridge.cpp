#include "platform/desktop/DesktopNativeBridge.h"

#include "platform/AndroidAlertBridge.h"

namespace preflight {

BridgeResult DesktopNativeBridge::callStaticMethod(const std::string& className, const std::string& method,
                                                   const std::vector<BridgeArg>& args,
                                                   const std::string& signature) {
  if (!showAlert_ || className != kAndroidAlertClass || method != kAndroidAlertMethod ||
      signature != kAndroidAlertSignature || args.size() != 4)
    return {};
  // A call whose arguments do not fit the signature reaches no method, as JNI
  // refuses it.
  auto title = std::get_if<std::string>(&args[0]);
  auto message = std::get_if<std::string>(&args[1]);
  auto labels = std::get_if<std::vector<std::string>>(&args[2]);
  auto callback = std::get_if<BridgeCallback>(&args[3]);
  if (!title || !message || !labels || !callback) return {};
  AlertRequest alert{*title, *message, *labels};
  // The Android dialog shows no button for an empty list; ours still needs one to press.
  if (alert.buttons.empty()) alert.buttons.push_back("");
  showAlert_(alert, [onAnswer = *callback](int pressed) {
    if (onAnswer) onAnswer(R"({"buttonIndex":")" + std::to_string(pressed) + R"("})");
  });
  return BridgeResult{true, std::nullopt};
}

}  // namespace preflight
