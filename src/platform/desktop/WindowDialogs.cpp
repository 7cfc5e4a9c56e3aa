#include "platform/desktop/WindowDialogs.h"

#include "engine/DialogPanel.h"
#include "engine/Engine.h"

namespace preflight {

TerminalDevice::WindowDialogs windowDialogs(Engine& engine) {
  return [&engine](const AlertRequest& alert, AlertCallback onPress) -> std::function<void(int)> {
    // The overlay holds the panel while it is up; the press function does not.
    std::weak_ptr<DialogPanel> panel =
        DialogPanel::open(engine.director(), engine.events(), engine.scheduler(), alert, std::move(onPress));
    return [panel](int button) {
      if (auto p = panel.lock()) p->press(button);
    };
  };
}

}  // namespace preflight
