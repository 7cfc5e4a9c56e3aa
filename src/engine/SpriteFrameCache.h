#pragma once
// Sprite frames by name, filled from sprite sheets. Engine thread only.
//
// A sheet is an XML property list with a "frames" dictionary (frame name to
// description) and a "metadata" dictionary whose "format" is 2 or 3:
//   format 2: frame "{{x,y},{w,h}}", offset "{x,y}", rotated, sourceSize "{w,h}"
//   format 3: textureRect, spriteOffset, textureRotated, spriteSourceSize
// Its texture is the one named in the call, else the metadata's
// "textureFileName" beside the sheet, else the sheet's name ending in ".png".
// When the sheet cannot be read or parsed, or its texture fails to load,
// nothing is added; a frame whose description is incomplete or lies outside
// the texture is left out. Each such case is logged with the file's name.
#include <map>
#include <memory>
#include <string>

#include "engine/SpriteFrame.h"
#include "engine/TextureCache.h"
#include "platform/FileSystem.h"

namespace preflight {

class SpriteFrameCache {
 public:
  SpriteFrameCache(FileSystem& fs, TextureCache& textures) : fs_(fs), textures_(textures) {}
  SpriteFrameCache(const SpriteFrameCache&) = delete;
  SpriteFrameCache& operator=(const SpriteFrameCache&) = delete;

  // The number of frames added (a frame of a name already cached is replaced).
  int addSpriteFramesWithFile(const std::string& sheet, const std::string& textureName = "");
  void addSpriteFrame(std::shared_ptr<SpriteFrame> frame, const std::string& name);
  // nullptr when absent.
  std::shared_ptr<SpriteFrame> spriteFrame(const std::string& name) const;
  void removeSpriteFrames() { frames_.clear(); }
  std::size_t count() const { return frames_.size(); }

 private:
  FileSystem& fs_;
  TextureCache& textures_;
  std::map<std::string, std::shared_ptr<SpriteFrame>> frames_;
};

}  // namespace preflight
