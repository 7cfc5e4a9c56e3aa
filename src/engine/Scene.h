#pragma once
// The root of a drawn tree. The director sizes it to the window (design units)
// when it starts running it.
#include <memory>

#include "engine/Node.h"

namespace preflight {

class Scene : public Node {
 public:
  static std::shared_ptr<Scene> create() { return std::make_shared<Scene>(); }
  const char* kindName() const override { return "Scene"; }
};

}  // namespace preflight
