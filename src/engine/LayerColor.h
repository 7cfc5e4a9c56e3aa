#pragma once
// A filled rectangle of one colour. Anchor (0, 0). The colour's alpha becomes
// the node's opacity, so fades act on it like on any node.
#include <memory>

#include "engine/Node.h"

namespace preflight {

class LayerColor : public Node {
 public:
  static std::shared_ptr<LayerColor> create(Color4B color, Size size) {
    auto l = std::make_shared<LayerColor>();
    l->setColor({color.r, color.g, color.b});
    l->setOpacity(color.a);
    l->setContentSize(size);
    return l;
  }
  const char* kindName() const override { return "LayerColor"; }
  std::string describe() const override {
    Color3B c = color();
    return "color=(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
  }
};

}  // namespace preflight
