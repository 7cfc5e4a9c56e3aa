// The real client continuing a body cut off part way: the bytes kept from the
// first answer, the rest asked for with Range and If-Range, against a
// loopback server that cuts one answer and answers ranges of one version.
#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <filesystem>

#include "integration/desktop/HttpFixture.h"

namespace preflight::testing {
namespace {

namespace fs = std::filesystem;

const std::string kEtag = "\"e1\"";

class CurlResumeTest : public HttpTest {
 protected:
  CurlResumeTest() : content_(bigBody().substr(0, 3 << 20)) {
    server_.server().Get("/versioned",
                         [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
  }

  // A 200 of the whole file, or a 206 of its rest for "bytes=N-" when
  // If-Range names this version; the next 200 stops after cutAt_ bytes.
  void answer(const httplib::Request& req, httplib::Response& res) {
    res.set_header("ETag", kEtag);
    std::size_t from = 0;
    std::string range = req.get_header_value("Range");
    bool sameVersion = !req.has_header("If-Range") || req.get_header_value("If-Range") == kEtag;
    if (range.starts_with("bytes=") && range.ends_with("-") && sameVersion) {
      std::from_chars(range.data() + 6, range.data() + range.size() - 1, from);
      from += offsetSkew_;
      res.status = 206;
      res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" +
                                          std::to_string(content_.size() - 1) + "/" +
                                          std::to_string(content_.size()));
    }
    const_cast<httplib::Request&>(req).ranges.clear();  // answered here
    std::size_t cut = res.status == 206 ? content_.size() : cutAt_.exchange(content_.size());
    const std::string* body = &content_;
    res.set_content_provider(
        content_.size() - from, "application/octet-stream",
        [body, from, cut](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          std::size_t at = from + offset;
          if (at >= cut) return false;
          std::size_t n = std::min({length, cut - at, std::size_t(64 << 10)});
          return sink.write(body->data() + at, n);
        });
  }

  Exchange fetchResumed(const std::string& target, const std::string& partial, std::uint64_t offset,
                        const std::string& ifRange) {
    return fetch("/versioned", HttpMethod::Get, [&](HttpRequest& r) {
      r.setDownloadTarget(target);
      ASSERT_TRUE(r.resumeBody(partial, offset));
      r.addHeader("Range: bytes=" + std::to_string(offset) + "-");
      r.addHeader("If-Range: " + ifRange);
    });
  }

  // Cuts the first answer and keeps what arrived; returns the bytes kept.
  std::uint64_t cutOnce(const std::string& target, const std::string& partial) {
    Exchange first =
        fetch("/versioned", HttpMethod::Get, [&](HttpRequest& r) { r.setDownloadTarget(target); });
    EXPECT_TRUE(finish(first));
    EXPECT_EQ(first.events->back(), "failed");
    EXPECT_EQ(first.request->responseHeader("etag"), kEtag);
    EXPECT_EQ(first.request->responseHeader("Content-Length"), std::to_string(content_.size()));
    std::uint64_t kept = first.request->keepPartialBody(partial);
    first.request->cancel();
    return kept;
  }

  const std::string content_;
  std::atomic<std::size_t> cutAt_{(3u << 20) * 6 / 10};
  std::size_t offsetSkew_ = 0;  // a server that answers from another offset than asked
};

TEST_F(CurlResumeTest, ACutBodyIsKeptAndTheRestAppendedToIt) {
  const std::string target = dir_ / "file.bin", partial = dir_ / "file.bin.part-resume";
  const std::uint64_t kept = cutOnce(target, partial);
  ASSERT_EQ(kept, content_.size() * 6 / 10);
  EXPECT_EQ(dir_.read("file.bin.part-resume"), content_.substr(0, kept));
  EXPECT_EQ(fs::directory_entry(partial).file_size(), kept);  // nothing else was left beside it
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);

  Exchange rest = fetchResumed(target, partial, kept, kEtag);
  ASSERT_TRUE(finish(rest));
  ASSERT_EQ(rest.events->back(), "completed");
  EXPECT_EQ(rest.request->statusCode(), 206);
  EXPECT_EQ(rest.request->bodyLength(), content_.size());
  // The kept part keeps its own name: it is not handed over as a new file.
  EXPECT_EQ(rest.request->releaseBodyFile(), "");
  EXPECT_EQ(rest.request->saveBodyToFile(target), static_cast<long>(content_.size()));
  rest.request->cancel();
  EXPECT_TRUE(dir_.read("file.bin") == content_);
  EXPECT_FALSE(fs::exists(partial));  // it became the file
}

TEST_F(CurlResumeTest, AnAnswerThatIsNotTheRestIsReceivedOnItsOwn) {
  struct Case {
    const char* name;
    std::string ifRange;
    std::size_t skew;
    int status;
  };
  const Case cases[] = {
      {"another version: the whole file", "\"old\"", 0, 200},
      {"a range from another offset", kEtag, 100, 206},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string target = dir / "file.bin", partial = dir / "file.bin.part-resume";
    cutAt_ = content_.size() / 2;
    offsetSkew_ = 0;
    const std::uint64_t kept = cutOnce(target, partial);
    ASSERT_EQ(kept, content_.size() / 2);
    offsetSkew_ = c.skew;
    Exchange other = fetchResumed(target, partial, kept, c.ifRange);
    ASSERT_TRUE(finish(other));
    ASSERT_EQ(other.events->back(), "completed");
    EXPECT_EQ(other.request->statusCode(), c.status);
    // The kept bytes are left as they were, the answer's body is its own.
    EXPECT_EQ(dir.read("file.bin.part-resume"), content_.substr(0, kept));
    EXPECT_EQ(other.request->bodyLength(), content_.size() - (c.status == 206 ? kept + c.skew : 0));
    other.request->cancel();
  }
}

}  // namespace
}  // namespace preflight::testing
