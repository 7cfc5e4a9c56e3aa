#include <gtest/gtest.h>

#include "codec/Compression.h"
#include "codec/Md5.h"

namespace preflight {
namespace {

TEST(Compression, RoundTripsAndRejectsBrokenStreams) {
  std::string content(200000, 'x');
  content += "tail";
  std::string z = deflateWhole(content);
  EXPECT_EQ(inflateWhole(z), content);
  EXPECT_EQ(inflateWhole(deflateWhole("")), "");
  EXPECT_FALSE(inflateWhole("not a stream"));
  EXPECT_FALSE(inflateWhole(z.substr(0, z.size() / 2)));  // cut off
  bool pastLimit = true;
  EXPECT_EQ(inflateWhole(z, content.size(), &pastLimit), content);
  EXPECT_FALSE(pastLimit);
  EXPECT_FALSE(inflateWhole(z, content.size() - 1, &pastLimit));
  EXPECT_TRUE(pastLimit);
  EXPECT_FALSE(inflateWhole("not a stream", 100, &pastLimit));
  EXPECT_FALSE(pastLimit);
  EXPECT_FALSE(inflateWhole(""));
}

TEST(Compression, AcceptsGzipWrappedStreams) {
  // "hi\n" gzipped by gzip(1) with no name.
  const unsigned char gz[] = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0xcb, 0xc8,
                              0xe4, 0x02, 0x00, 0x7a, 0x7a, 0x6f, 0xed, 0x03, 0x00, 0x00, 0x00};
  EXPECT_EQ(inflateWhole(std::string(reinterpret_cast<const char*>(gz), sizeof gz)), "hi\n");
}

TEST(Md5, KnownDigests) {
  EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
}  // namespace preflight
