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

// A header's worth of a stream, without the rest: from an intact stream, from
// one damaged or cut off only past the prefix; none from a stream that ends
// or breaks before it.
TEST(Compression, APrefixIsInflatedAloneAndOnlyWhenTheStreamHoldsIt) {
  std::string content = "header:" + std::string(100000, 'y');
  std::string z = deflateWhole(content);
  std::string damagedLate = z;
  damagedLate[damagedLate.size() - 6] ^= 0x5a;  // in the last block and the checksum
  EXPECT_EQ(inflatePrefix(z, 7), "header:");
  EXPECT_EQ(inflatePrefix(z, content.size()), content);
  EXPECT_EQ(inflatePrefix(z.substr(0, z.size() / 2), 7), "header:");
  EXPECT_EQ(inflatePrefix(damagedLate, 7), "header:");
  EXPECT_EQ(inflatePrefix(z, 0), "");
  EXPECT_FALSE(inflatePrefix(z, content.size() + 1));  // the stream ends first
  EXPECT_FALSE(inflatePrefix(z.substr(0, 2), 7));      // cut off before it
  EXPECT_FALSE(inflatePrefix("not a stream", 7));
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
