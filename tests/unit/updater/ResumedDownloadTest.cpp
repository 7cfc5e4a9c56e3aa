// Large files whose body was cut off, continued with a Range request
// (RESUMEDOWNLOADS), on the sim platform against scripted mirrors.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "UpdaterScenario.h"
#include "support/RootCheck.h"

namespace preflight::test {
namespace {

using sim::SimHttpAnswer;

constexpr std::size_t kBig = 2u << 20;  // past the 1 MiB below which nothing is kept

std::string bytesOf(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

std::string rangeOf(std::size_t from, std::size_t size) {
  return "bytes " + std::to_string(from) + "-" + std::to_string(size - 1) + "/" + std::to_string(size);
}

// The first `keep` bytes of a 200, then the connection closes.
SimHttpAnswer cutAt(const std::string& content, std::size_t keep, const std::string& etag = "\"v1\"") {
  return SimHttpAnswer::cutOff(content.substr(0, keep))
      .withHeader("ETag", etag)
      .withHeader("Content-Length", std::to_string(content.size()));
}

SimHttpAnswer rest(const std::string& content, std::size_t from, const std::string& etag = "\"v1\"") {
  return SimHttpAnswer::withStatus(206, content.substr(from))
      .withHeader("ETag", etag)
      .withHeader("Content-Range", rangeOf(from, content.size()));
}

SimHttpAnswer whole(const std::string& content, const std::string& etag = "\"v1\"") {
  return SimHttpAnswer::ok(content)
      .withHeader("ETag", etag)
      .withHeader("Content-Length", std::to_string(content.size()));
}

std::string headerOf(const sim::SimHttpRecord& r, const std::string& name) {
  for (const std::string& line : r.headers) {
    if (line.starts_with(name + ": ")) return line.substr(name.size() + 2);
  }
  return "";
}

std::vector<std::string> partialsUnder(const std::string& root) {
  std::vector<std::string> out;
  for (const std::string& t : testing::temporariesUnder(root)) {
    if (t.ends_with(".part-resume")) out.push_back(t);
  }
  return out;
}

class ResumedDownloadTest : public ::testing::Test, public UpdaterScenario {
 protected:
  ResumedDownloadTest() { settings.set("RESUMEDOWNLOADS", "1"); }

  const std::string big = bytesOf(kBig, 1);
  const std::vector<ServedFile> files = {{"res/big.bin", big}};
};

TEST_F(ResumedDownloadTest, ABodyCutAt90PercentIsContinuedWithOneRangeRequest) {
  const std::size_t cut = kBig * 9 / 10;
  // The validator named in If-Range: a strong ETag, else Last-Modified.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> validators;
    std::string ifRange;
  };
  const std::string date = "Thu, 24 Dec 2026 10:00:00 GMT";
  const Case cases[] = {
      {"ETag", {{"ETag", "\"v1\""}, {"Last-Modified", date}}, "\"v1\""},
      {"Last-Modified", {{"Last-Modified", date}}, date},
      {"weak ETag", {{"ETag", "W/\"v1\""}, {"Last-Modified", date}}, date},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdaterScenario t;
    t.settings.set("RESUMEDOWNLOADS", true);
    t.serveManifest(manifestOf(files));
    SimHttpAnswer first =
        SimHttpAnswer::cutOff(big.substr(0, cut)).withHeader("Content-Length", std::to_string(kBig));
    SimHttpAnswer second =
        SimHttpAnswer::withStatus(206, big.substr(cut)).withHeader("Content-Range", rangeOf(cut, kBig));
    for (const auto& [name, value] : c.validators) {
      first.withHeader(name, value);
      second.withHeader(name, value);
    }
    t.sim.http.on(t.folder() + "res/big.bin").queue(first).queue(second);
    t.start();
    t.runFor(30);

    auto asked = t.fetchesOf("res/big.bin");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(headerOf(asked[0], "Range"), "");
    EXPECT_EQ(headerOf(asked[1], "Range"), "bytes=" + std::to_string(cut) + "-");
    EXPECT_EQ(headerOf(asked[1], "If-Range"), c.ifRange);
    EXPECT_EQ(t.saved("res/big.bin"), big);
    EXPECT_EQ(t.count("success"), 1);
    EXPECT_EQ(partialsUnder(t.root()), std::vector<std::string>{});
    // Counted once, whole, when it is saved: never more than the total, never back.
    std::vector<double> done;
    for (const StatusRecord& s : t.status) {
      if (auto* p = std::get_if<ProgressValue>(&s.value)) done.push_back(p->downloaded);
    }
    EXPECT_EQ(done, std::vector<double>{static_cast<double>(kBig)});
    EXPECT_EQ(t.updater->progress().bytesDone, static_cast<double>(kBig));
  }
}

TEST_F(ResumedDownloadTest, ACompressedKindIsContinuedOnlyWhenTheClientInflatesIt) {
  // The body is a zlib stream whose length no record gives: the first
  // answer's Content-Length is what the rest must add up to.
  const std::string script = bytesOf(kBig, 4);
  const std::string stream = deflateWhole(script);
  const std::size_t cut = stream.size() / 2;
  for (bool clientUnzips : {true, false}) {
    SCOPED_TRACE(clientUnzips ? "the client inflates" : "inflated here");
    UpdaterScenario t;
    t.settings.set("RESUMEDOWNLOADS", true);
    t.sim.http.setOffersUnzipToFile(clientUnzips);
    t.serveManifest(manifestOf({{"script/big.lua", script}}));
    t.sim.http.on(t.folder() + "script/big.lua")
        .queue(cutAt(stream, cut))
        .queue(rest(stream, cut))
        .always(whole(stream));
    t.start();
    t.runFor(30);
    auto asked = t.fetchesOf("script/big.lua");
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(headerOf(asked[1], "Range"), clientUnzips ? "bytes=" + std::to_string(cut) + "-" : "");
    EXPECT_EQ(asked.size(), clientUnzips ? 2u : 3u);  // inflated here: the 206 is no whole answer
    EXPECT_EQ(t.saved("script/big.lua"), script);
    EXPECT_EQ(partialsUnder(t.root()), std::vector<std::string>{});
  }
}

TEST_F(ResumedDownloadTest, AnyAnswerButTheMatchingRestStartsTheFileOver) {
  const std::size_t cut = kBig / 2;
  struct Case {
    const char* name;
    SimHttpAnswer retry;
    std::size_t fetches;  // the refused continuation is followed by a whole request
  };
  const Case cases[] = {
      {"a server that ignores Range answers 200", whole(big), 2},
      {"the file changed: 200 with another ETag", whole(big, "\"v2\""), 2},
      {"the file changed: 412", SimHttpAnswer::withStatus(412), 3},
      {"416", SimHttpAnswer::withStatus(416), 3},
      {"a 206 from another offset", rest(big, cut - 10), 3},
      {"a 206 of a body of another length",
       SimHttpAnswer::withStatus(206, big.substr(cut))
           .withHeader("ETag", "\"v1\"")
           .withHeader("Content-Range", rangeOf(cut, kBig + 1)),
       3},
      {"a 206 of another version", rest(big, cut, "\"v2\""), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdaterScenario t;
    t.settings.set("RESUMEDOWNLOADS", true);
    t.serveManifest(manifestOf(files));
    t.sim.http.on(t.folder() + "res/big.bin").queue(cutAt(big, cut)).queue(c.retry).always(whole(big));
    t.start();
    t.runFor(30);

    auto asked = t.fetchesOf("res/big.bin");
    ASSERT_EQ(asked.size(), c.fetches);
    EXPECT_EQ(headerOf(asked[1], "Range"), "bytes=" + std::to_string(cut) + "-");
    for (std::size_t i = 2; i < asked.size(); ++i) EXPECT_EQ(headerOf(asked[i], "Range"), "") << i;
    EXPECT_EQ(t.saved("res/big.bin"), big);
    EXPECT_EQ(t.count("success"), 1);
    EXPECT_TRUE(t.updater->scheduler().givenUp().empty());
    EXPECT_EQ(partialsUnder(t.root()), std::vector<std::string>{});
  }
}

// The manifest read again while a part is kept: a part of the same record is
// kept and continued; one of another record (the same path and size in the
// next manifest, with other bytes, served under the same validator: a splice
// would pass the size check, so only the record tells them apart) is dropped.
// The rest of the new version is offered as if asked for; a whole request
// then gets all of it.
TEST_F(ResumedDownloadTest, APartialIsKeptForItsOwnRecordAndDroppedNotSplicedForAnother) {
  const std::size_t at = kBig * 9 / 10;
  for (bool sameRecord : {false, true}) {
    SCOPED_TRACE(sameRecord ? "the same record" : "another record");
    UpdaterScenario t;
    t.settings.set("RESUMEDOWNLOADS", "1");
    const std::string next = sameRecord ? big : bytesOf(kBig, 2);
    t.sim.http.on(t.folder() + "md5en_US.zip").always(SimHttpAnswer::silent());
    SimHttpAnswer cut = cutAt(big, at);
    cut.seconds = 1;  // still in flight when the failure count is set
    t.sim.http.on(t.folder() + "res/big.bin").queue(cut).queue(rest(next, at)).always(whole(next));
    t.start();
    ASSERT_TRUE(t.updater->fetch().readMd5File(manifestOf(files)));
    DownloadScheduler& scheduler = t.updater->scheduler();
    // The cut is the tenth failure in a row: the alert stops the update with
    // the partial kept.
    t.runFor(3);
    ASSERT_EQ(t.fetchesOf("res/big.bin").size(), 1u);
    DownloadSchedulerProbe::setErrorCount(scheduler, 9);
    t.runFor(2);
    ASSERT_EQ(t.alertTimes.size(), 1u);
    ASSERT_TRUE(t.updater->progress().alertShowing);
    const std::vector<std::string> kept{"res/big.bin.part-resume"};
    EXPECT_EQ(partialsUnder(t.root()), kept);

    ASSERT_TRUE(t.updater->fetch().readMd5File(manifestOf({{"res/big.bin", next}})));
    EXPECT_EQ(partialsUnder(t.root()), sameRecord ? kept : std::vector<std::string>{});
    t.sim.device.press(1);
    t.runFor(5);
    auto asked = t.fetchesOf("res/big.bin");
    ASSERT_GE(asked.size(), 2u);
    if (sameRecord) {
      EXPECT_EQ(headerOf(asked[1], "Range"), "bytes=" + std::to_string(at) + "-");
    } else {
      for (const auto& r : asked) EXPECT_EQ(headerOf(r, "Range"), "");
    }
    EXPECT_EQ(t.saved("res/big.bin"), next);
  }
}

TEST_F(ResumedDownloadTest, NothingIsKeptOfSmallFilesUnvalidatedAnswersOrWithTheSettingOff) {
  struct Case {
    const char* name;
    std::size_t size;
    Value setting;
    std::vector<std::pair<std::string, std::string>> headers;
  };
  const std::vector<std::pair<std::string, std::string>> validated = {{"ETag", "\"v1\""}};
  const Case cases[] = {
      {"under 1 MiB", (1u << 20) - 1, Value("1"), validated},
      {"setting absent", kBig, Value(), validated},
      {"setting \"0\"", kBig, Value("0"), validated},
      {"setting false", kBig, Value(false), validated},
      {"no validator", kBig, Value(true), {}},
      {"only a weak ETag", kBig, Value(true), {{"ETag", "W/\"v1\""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdaterScenario t;
    if (!c.setting.isAbsent()) t.settings.set("RESUMEDOWNLOADS", c.setting);
    const std::string content = bytesOf(c.size, 3);
    t.serveManifest(manifestOf({{"res/f.bin", content}}));
    SimHttpAnswer cut = SimHttpAnswer::cutOff(content.substr(0, c.size * 9 / 10))
                            .withHeader("Content-Length", std::to_string(c.size));
    for (const auto& [name, value] : c.headers) cut.withHeader(name, value);
    t.sim.http.on(t.folder() + "res/f.bin").queue(cut).always(SimHttpAnswer::ok(content));
    t.start();
    t.runFor(30);
    auto asked = t.fetchesOf("res/f.bin");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(headerOf(asked[1], "Range"), "");
    EXPECT_EQ(t.saved("res/f.bin"), content);
    EXPECT_EQ(partialsUnder(t.root()), std::vector<std::string>{});
  }
}

TEST_F(ResumedDownloadTest, PartialsAreBoundedByTheSlotsAndGoneWhenTheUpdateStops) {
  // One slot, three large files cut in turn before any retry: only the first
  // cut is kept, so one retry asks for a range.
  settings.set("DOWNLOADSLOTS", 1);
  std::vector<ServedFile> three;
  for (unsigned i = 0; i < 3; ++i)
    three.push_back({"res/b" + std::to_string(i) + ".bin", bytesOf(kBig, 10 + i)});
  serveManifest(manifestOf(three));
  for (const ServedFile& f : three) {
    sim.http.on(folder() + f.path).queue(cutAt(f.content, kBig / 2)).always(whole(f.content));
  }
  start();
  runFor(60);
  int ranged = 0;
  for (const ServedFile& f : three) {
    EXPECT_EQ(saved(f.path), f.content) << f.path;
    auto asked = fetchesOf(f.path);
    ASSERT_EQ(asked.size(), 2u) << f.path;
    ranged += !headerOf(asked[1], "Range").empty();
  }
  EXPECT_EQ(ranged, 1);
  EXPECT_EQ(partialsUnder(root()), std::vector<std::string>{});

  // A partial still waiting when the update stops ("Quit") is removed.
  UpdaterScenario t;
  t.settings.set("RESUMEDOWNLOADS", true);
  t.serveManifest(manifestOf(files));
  t.sim.http.on(t.folder() + "res/big.bin").always(cutAt(big, kBig / 2));
  t.start();
  t.runFor(60);
  ASSERT_EQ(t.alertTimes.size(), 1u);
  EXPECT_EQ(partialsUnder(t.root()), std::vector<std::string>{"res/big.bin.part-resume"});
  t.sim.device.press(2);
  EXPECT_TRUE(t.sim.script.exited());
  EXPECT_EQ(partialsUnder(t.root()), std::vector<std::string>{});
}

}  // namespace
}  // namespace preflight::test
