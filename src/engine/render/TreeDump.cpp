/*
 * Writes a node tree as indented text by walking it recursively and appending to one shared
 * string. walk() settles the order of the lines, line() formats a single node, and num() keeps the
 * numbers short and stable enough to compare.
 */
#include "engine/render/TreeDump.h"

#include <cmath>
#include <cstdio>

#include "engine/Node.h"

namespace preflight {
namespace {

std::string num(double v) {
  char buf[48];
  double r = std::round(v * 100) / 100;
  // Rounding -0.001 gives -0.0, which equals 0 and is replaced by plain zero.
  if (r == 0) r = 0;  // no "-0"
  std::snprintf(buf, sizeof buf, "%.2f", r);
  // Two decimals are printed first, so the stripping stops at the point at the latest: "12.50"
  // becomes "12.5", and "100.00" becomes "100." and then "100".
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

std::string pair(double a, double b) { return "(" + num(a) + "," + num(b) + ")"; }

void line(const Node& n, int depth, std::string& out) {
  Affine w = n.nodeToWorld();
  Vec2 a = n.anchorPoint();
  Size s = n.contentSize();
  // The anchor is a fraction of the size: anchor 0.5 on a width of 80 is local x 40, before the
  // world transform.
  Vec2 world = w.apply({a.x * s.width, a.y * s.height});
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  out += n.kindName();
  if (!n.name().empty()) out += " \"" + n.name() + "\"";
  out += " z=" + std::to_string(n.localZOrder());
  out += " pos=" + pair(n.position().x, n.position().y);
  out += " world=" + pair(world.x, world.y);
  out += " scale=" + pair(w.sx, w.sy);
  out += " anchor=" + pair(a.x, a.y);
  out += " size=" + pair(s.width, s.height);
  if (n.opacity() != 255) out += " opacity=" + std::to_string(n.opacity());
  if (!n.isVisible()) out += " hidden";
  std::string extra = n.describe();
  if (!extra.empty()) out += " " + extra;
  out += "\n";
}

void walk(const Node& n, int depth, std::string& out) {
  // Children are in drawing order already; the parent goes between the
  // negative z-orders and the rest.
  const auto& kids = n.children();
  std::size_t i = 0;
  // Relies on the children being sorted: the loop stops at the first z-order of 0 or more, and the
  // second loop continues from the same index.
  for (; i < kids.size() && kids[i]->localZOrder() < 0; ++i) walk(*kids[i], depth + 1, out);
  line(n, depth, out);
  for (; i < kids.size(); ++i) walk(*kids[i], depth + 1, out);
}

}  // namespace

std::string dumpTree(const Node& root) {
  std::string out;
  walk(root, 0, out);
  return out;
}

}  // namespace preflight
