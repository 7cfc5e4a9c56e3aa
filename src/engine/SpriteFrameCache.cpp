#include "engine/SpriteFrameCache.h"

#include "engine/PropertyList.h"
#include "platform/Log.h"

namespace preflight {
namespace {

std::string directoryOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::optional<std::vector<double>> tuple(const PlistValue& desc, const char* key, std::size_t n) {
  const PlistValue* v = desc.find(key);
  if (!v || v->kind != PlistValue::Kind::String) return std::nullopt;
  return parseNumberTuple(v->text, n);
}

// The frame described, or nullptr with the reason in `why`.
std::shared_ptr<SpriteFrame> readFrame(const PlistValue& desc, int format, std::string& why) {
  const bool v3 = format == 3;
  auto rect = tuple(desc, v3 ? "textureRect" : "frame", 4);
  auto offset = tuple(desc, v3 ? "spriteOffset" : "offset", 2);
  auto source = tuple(desc, v3 ? "spriteSourceSize" : "sourceSize", 2);
  if (!rect || !offset || !source) {
    why = "incomplete description";
    return nullptr;
  }
  auto f = std::make_shared<SpriteFrame>();
  f->rect = {(*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]};
  f->offset = {(*offset)[0], (*offset)[1]};
  f->originalSize = {(*source)[0], (*source)[1]};
  if (const PlistValue* r = desc.find(v3 ? "textureRotated" : "rotated")) f->rotated = r->truthy();
  if (f->rect.x < 0 || f->rect.y < 0 || f->rect.width <= 0 || f->rect.height <= 0 ||
      f->originalSize.width < 0 || f->originalSize.height < 0) {
    why = "bad rectangle";
    return nullptr;
  }
  return f;
}

bool fitsTexture(const SpriteFrame& f) {
  double w = f.rotated ? f.rect.height : f.rect.width;
  double h = f.rotated ? f.rect.width : f.rect.height;
  return f.rect.x + w <= f.texture->width() && f.rect.y + h <= f.texture->height();
}

}  // namespace

int SpriteFrameCache::addSpriteFramesWithFile(const std::string& sheet, const std::string& textureName) {
  std::string full = fs_.fullPathFor(sheet);
  auto text = full.empty() ? std::nullopt : fs_.readFile(full);
  if (!text) {
    log::print("SpriteFrameCache: \"" + sheet + "\" cannot be read");
    return 0;
  }
  std::string error;
  auto root = parsePropertyList(*text, error);
  const PlistValue* frames = root ? root->find("frames") : nullptr;
  if (!frames || frames->kind != PlistValue::Kind::Dict) {
    log::print("SpriteFrameCache: \"" + sheet + "\" refused: " + (root ? "no frames dictionary" : error));
    return 0;
  }
  const PlistValue* meta = root->find("metadata");
  const PlistValue* formatValue = meta ? meta->find("format") : nullptr;
  int format = formatValue && formatValue->kind == PlistValue::Kind::Integer
                   ? static_cast<int>(formatValue->number)
                   : -1;
  if (format != 2 && format != 3) {
    log::print("SpriteFrameCache: \"" + sheet + "\" has format " + std::to_string(format) +
               "; only 2 and 3 are read");
    return 0;
  }

  std::string texName = textureName;
  if (texName.empty()) {
    const PlistValue* named = meta->find("textureFileName");
    if (named && named->asString() && !named->text.empty()) {
      texName = directoryOf(sheet) + named->text;
    } else {
      auto dot = sheet.rfind('.');
      texName = (dot == std::string::npos ? sheet : sheet.substr(0, dot)) + ".png";
    }
  }
  auto texture = textures_.addImage(texName);
  if (!texture) {
    log::print("SpriteFrameCache: \"" + sheet + "\" left out: its texture \"" + texName + "\" did not load");
    return 0;
  }

  int added = 0;
  for (std::size_t i = 0; i < frames->keys.size(); ++i) {
    const std::string& name = frames->keys[i];
    std::string why;
    auto frame =
        frames->items[i].kind == PlistValue::Kind::Dict ? readFrame(frames->items[i], format, why) : nullptr;
    if (frame) {
      frame->name = name;
      frame->texture = texture;
      if (!fitsTexture(*frame)) {
        why = "outside the texture";
        frame = nullptr;
      }
    } else if (why.empty()) {
      why = "not a dictionary";
    }
    if (!frame) {
      log::print("SpriteFrameCache: \"" + sheet + "\" frame \"" + name + "\" left out: " + why);
      continue;
    }
    frames_[name] = std::move(frame);
    ++added;
  }
  return added;
}

void SpriteFrameCache::addSpriteFrame(std::shared_ptr<SpriteFrame> frame, const std::string& name) {
  if (frame) frames_[name] = std::move(frame);
}

std::shared_ptr<SpriteFrame> SpriteFrameCache::spriteFrame(const std::string& name) const {
  auto it = frames_.find(name);
  return it == frames_.end() ? nullptr : it->second;
}

}  // namespace preflight
