#include <gtest/gtest.h>

#include "platform/ResponseHeaders.h"

namespace preflight {
namespace {

TEST(ResponseHeaders, KeepsTheFinalAnswersHeadersByNameInAnyCase) {
  ResponseHeaders h;
  // A redirect's headers, then the final answer's, as the raw lines arrive.
  for (const char* line : {"HTTP/1.1 302 Found\r\n", "ETag: \"old\"\r\n", "Location: /b\r\n", "\r\n",
                           "HTTP/1.1 200 OK\r\n", "etag:   \"e1\"  \r\n", "Content-Length: 12\r\n",
                           "X-Empty:\r\n", "no colon here\r\n", ": no name\r\n", "\r\n"}) {
    h.addLine(line);
  }
  EXPECT_EQ(h.get("ETag"), "\"e1\"");
  EXPECT_EQ(h.get("content-length"), "12");
  EXPECT_EQ(h.get("Location"), "");
  EXPECT_EQ(h.get("X-Empty"), "");
  EXPECT_EQ(h.get(""), "");
}

}  // namespace
}  // namespace preflight
