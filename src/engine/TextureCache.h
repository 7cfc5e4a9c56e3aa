#pragma once
// Textures by file name, decoded once and shared. Engine thread only.
//
// A name is resolved through the file system's search order (fullPathFor) and
// read whole (readFile); the texture is cached under the full path, so two
// names of one file share a texture, and a downloaded file that shadows a
// packaged one is the one used. PNG, JPEG, PVR and CCZ-wrapped PVR (".pvr.ccz")
// files are recognised by their content. A missing, unreadable or damaged file,
// or an unsupported pixel format, gives nullptr and one log line naming the
// file and the reason; nothing is cached for it.
//
// Where nothing draws (a run without a window or pictures), setDecode(SizeOnly)
// makes textures deferred: the header is read and checked at once, and the
// pixels, the bulk of the memory and time, only if something draws them.
#include <map>
#include <memory>
#include <string>

#include "engine/Texture.h"
#include "platform/FileSystem.h"

namespace preflight {

class TextureCache {
 public:
  explicit TextureCache(FileSystem& fs) : fs_(fs) {}
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  std::shared_ptr<Texture> addImage(const std::string& name);
  // For the textures added from now on.
  void setDecode(ImageDecode what) { decode_ = what; }
  // The cached texture for a name, without loading; nullptr when not cached.
  std::shared_ptr<Texture> textureForKey(const std::string& name) const;
  void removeTexture(const std::string& name);
  // Drops the textures that nothing but the cache holds.
  void removeUnusedTextures();
  void removeAllTextures() { textures_.clear(); }
  std::size_t count() const { return textures_.size(); }
  std::size_t totalBytes() const;
  // One line per texture, in path order, then a total line:
  //   "<full path>" <w>x<h> uses=<holders besides the cache> <KB> KB[, not decoded]
  //   <n> textures, <KB> KB
  std::string cachedTextureInfo() const;

 private:
  FileSystem& fs_;
  ImageDecode decode_ = ImageDecode::Pixels;
  std::map<std::string, std::shared_ptr<Texture>> textures_;  // by full path
};

}  // namespace preflight
