#pragma once
// MD5 digests (RFC 1321) as lower-case hexadecimal text.
#include <string>
#include <string_view>

namespace preflight {

std::string md5Hex(std::string_view data);

// Incremental form for large files.
class Md5 {
 public:
  Md5();
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;
  void update(std::string_view data);
  std::string hexDigest();  // finishes the digest

 private:
  void* ctx_;
};

}  // namespace preflight
