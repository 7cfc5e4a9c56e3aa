#pragma once
// The desktop device's dialogs drawn in the engine's window: each alert comes
// up as a DialogPanel over the running scene. Engine thread only; the engine
// must outlive every panel the function opens.
#include "platform/desktop/TerminalDevice.h"

namespace preflight {

class Engine;

TerminalDevice::WindowDialogs windowDialogs(Engine& engine);

}  // namespace preflight
