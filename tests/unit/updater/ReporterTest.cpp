/*
 * Sends reports through a simulated HTTP client and examines the recorded requests: whether one
 * was sent, its headers and the exact JSON in its body. A request is on record as soon as
 * sendReport returns, so most tests never move the clock. Those that look at answers must advance
 * it and pump the client, and they swap the log sink for a while to collect the lines. Settings
 * are read at each send, which lets a test change them between two reports from the same reporter.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/Log.h"
#include "platform/sim/SimPlatform.h"
#include "updater/Reporter.h"

namespace preflight {
namespace {

using sim::SimHttpAnswer;

// The shortest address that the gate lets through; one byte less and no report is sent.
const std::string kUrl16 = "http://127.0.0.1";  // 16 bytes
const char* kAppId = "q3Zr8TnW1kLm5Xa0BvC7yHd2EsJ9uFg4PiO6tRwe";
const char* kApiKey = "Hx3eU6uC1gE3qI0zF4rS1jU9vT3vO5cTnNqNvLyY";

// The members build on each other in the order of declaration: ports come from sim, identity uses
// ports and settings, and reporter uses all three. The constructor body fills in the settings only
// after the reporter exists, which works because they are read when a report is sent.
class ReporterTest : public ::testing::Test {
 protected:
  ReporterTest() {
    settings.set("LOGLEVEL", 1);
    settings.set("REPORTURL", kUrl16);
    settings.set("REPORTAPPID", kAppId);
    settings.set("REPORTAPIKEY", kApiKey);
    settings.set("FVALUE", "561421651001");
    settings.set("APPResVersion", "0.0.0.0");
    settings.set("AppVersion", "1.0.0");
    settings.set("BundleID", "com.example.build");
    sim.device.setAdvertisingId("idfa-1");
  }
  std::vector<std::string> bodies() const {
    std::vector<std::string> out;
    for (const auto& r : sim.http.requests()) out.push_back(r.body);
    return out;
  }
  // Needs at least one recorded request, and throws if the body is not valid JSON.
  nlohmann::json lastBody() const { return nlohmann::json::parse(sim.http.requests().back().body); }

  sim::SimPlatform sim;
  Platform ports = sim.platform();
  Settings settings;
  DeviceIdentity identity{ports, settings};
  Reporter reporter{ports, settings, identity};
};

// A report goes out when its level is at most LOGLEVEL and the address has at least 16 bytes. A
// LOGLEVEL given as digits in a text counts as that number, while text that is no number, or no
// setting at all, blocks even level 1.
TEST_F(ReporterTest, GateOnLogLevelAndReportUrlLength) {
  struct Case {
    const char* name;
    Value loglevel;
    Value url;
    double level;
    bool sent;
  } cases[] = {
      {"level within", 1, kUrl16, 1, true},
      {"level above", 1, kUrl16, 2, false},
      {"LOGLEVEL as the text 2", "2", kUrl16, 2, true},
      {"LOGLEVEL as the number 2", 2, kUrl16, 2, true},
      {"LOGLEVEL not a number", "two", kUrl16, 1, false},
      {"LOGLEVEL absent", Value(), kUrl16, 1, false},
      {"URL of 15 bytes", 1, kUrl16.substr(0, 15), 1, false},
      {"URL empty", 1, "", 1, false},
      {"URL absent", 1, Value(), 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings.set("LOGLEVEL", c.loglevel);
    settings.set("REPORTURL", c.url);
    // Requests pile up over the loop, so each case compares the count before and after its own
    // send.
    std::size_t before = sim.http.requests().size();
    reporter.sendReport("launch", c.level);
    EXPECT_EQ(sim.http.requests().size() - before, c.sent ? 1u : 0u);
  }
}

TEST_F(ReporterTest, PostsTheRecordWithItsThreeHeaders) {
  reporter.sendReport("launch", 1);
  ASSERT_EQ(sim.http.requests().size(), 1u);
  const auto& r = sim.http.requests()[0];
  EXPECT_EQ(r.method, HttpMethod::Post);
  EXPECT_EQ(r.url, kUrl16);
  // The reporter sets no time limit of its own.
  EXPECT_EQ(r.timeout, 0);
  EXPECT_EQ(r.headers, (std::vector<std::string>{std::string("X-Parse-Application-Id: ") + kAppId,
                                                 std::string("X-Parse-REST-API-Key: ") + kApiKey,
                                                 "Content-Type: application/json"}));
  // ordered_json keeps the members in the order of the text. Plain json sorts them by name, and
  // the check of the key order would then prove nothing.
  auto body = nlohmann::ordered_json::parse(r.body);
  std::vector<std::string> keys;
  for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"idfa", "deviceType", "deviceVersion", "deviceModel", "appVersion",
                                      "bid", "openudid", "fvalue", "resVersion", "event", "mac"}));
  EXPECT_EQ(body["deviceType"], "windows");
  EXPECT_EQ(body["appVersion"], "1.0.0");
  EXPECT_EQ(body["bid"], "com.example.build");
  EXPECT_EQ(body["fvalue"], "561421651001") << "digits given as text stay a text";
  EXPECT_EQ(body["resVersion"], "0.0.0.0");
  EXPECT_EQ(body["event"], "launch");
  // The member named mac carries the advertising identifier set by the fixture.
  EXPECT_EQ(body["mac"], "idfa-1");
}

TEST_F(ReporterTest, ResourceVersionAndPlatformMembers) {
  settings.set("APPResVersion", "1.0.0_12");
  reporter.sendReport("launch", 1);
  EXPECT_EQ(lastBody()["resVersion"], "1.0.0_12");
  // With the setting gone, the body still has a resVersion, and not the value of the report
  // before.
  settings.erase("APPResVersion");
  reporter.sendReport("launch", 1);
  EXPECT_EQ(lastBody()["resVersion"], "1.0.0.0");

  sim.system.setTargetPlatform(TargetPlatform::Linux);
  // A new identity and reporter are built after the platform changes, so nothing they took from
  // the earlier platform can play a part.
  DeviceIdentity linuxIdentity(ports, settings);
  Reporter linuxReporter(ports, settings, linuxIdentity);
  linuxReporter.sendReport("launch", 1);
  // On this platform the member is left out altogether, not sent empty.
  EXPECT_FALSE(lastBody().contains("deviceType"));
}

// Each text goes in at four places: the advertising identifier, a setting, the event name and an
// extra field. The parsed values must equal the input byte for byte, so escaping may neither lose
// nor add anything.
TEST_F(ReporterTest, BodyStaysValidJsonForHostileTexts) {
  std::string controls;
  // All 32 control characters, beginning with the zero byte. Appending them one at a time keeps
  // that zero, which would end a C string.
  for (int c = 0; c < 0x20; ++c) controls += static_cast<char>(c);
  const std::string hostile[] = {
      "say \"hi\"", "back\\slash\\", controls, "\x7f", "中文 ünï \xF0\x9F\x8E\xAE", "\",\"mac\":\"forged",
      "}{"};
  for (const std::string& text : hostile) {
    sim.device.setAdvertisingId(text);
    settings.set("FVALUE", text);
    reporter.sendReport(text, 1, {{"note", text}});
    const std::string& raw = sim.http.requests().back().body;
    nlohmann::json body;
    ASSERT_NO_THROW(body = nlohmann::json::parse(raw)) << raw;
    EXPECT_EQ(body["event"], text);
    EXPECT_EQ(body["note"], text);
    EXPECT_EQ(body["fvalue"], text);
    EXPECT_EQ(body["mac"], text);
    // The 11 standard members plus note. A text that broke out of its quotes would add members or
    // change this count.
    EXPECT_EQ(body.size(), 12u) << "no member forged";
  }
  const char* controlsEscaped =
      R"("\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e\u000f)"
      R"(\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c\u001d\u001e\u001f")";
  // Index 2 because controls is the third text and each round sends one report.
  EXPECT_NE(sim.http.requests()[2].body.find(controlsEscaped), std::string::npos);
}

TEST_F(ReporterTest, IllFormedUtf8BecomesReplacementCharacters) {
  // Each ill-formed sequence gives one U+FFFD (its maximal subpart); what is
  // around it, and well-formed sequences, pass unchanged.
  const std::string R = "\xEF\xBF\xBD";
  // A maximal subpart is the longest piece that could still begin a valid sequence. E4 B8 is such
  // a piece, so both bytes together give one mark and the x after them stays. After ED only 80 to
  // 9F may follow, so in ED A0 80 the ED stands alone and the other two are stray bytes, which
  // makes three marks.
  const std::pair<std::string, std::string> cases[] = {
      {"a\xFFz", "a" + R + "z"},            // a byte that never starts a sequence
      {"\x80\xBF", R + R},                  // stray continuation bytes
      {"ab\xC3", "ab" + R},                 // cut at the end
      {"\xE4\xB8x", R + "x"},               // a three-byte form cut short
      {"\xC0\xAF", R + R},                  // overlong "/"
      {"\xE0\x80\xAF", R + R + R},          // overlong three-byte form
      {"\xED\xA0\x80", R + R + R},          // a surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},  // beyond U+10FFFF
      {"\xF0\x9F\x8E", R},                  // four-byte form without its last byte
      {"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x8E\xAE", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x8E\xAE"},  // well-formed
  };
  for (const auto& [text, want] : cases) {
    reporter.sendReport("launch", 1, {{"note", text}});
    const std::string& raw = sim.http.requests().back().body;
    nlohmann::json body;
    ASSERT_NO_THROW(body = nlohmann::json::parse(raw)) << raw;
    EXPECT_EQ(body["note"], want) << raw;
  }
}

// A report's answer serves only the log, so its size is bounded. An answer of exactly 4096 bytes
// is logged as it is; a longer one keeps its first 4096 bytes and gets a note that it was cut.
TEST_F(ReporterTest, OnlyTheFirstFourKibOfAnAnswerAreKept) {
  std::vector<std::string> lines;
  log::setSink([&](const std::string& l) { lines.push_back(l); });
  std::string longAnswer = std::string(4096, 'a') + std::string(1 << 20, 'b');
  // Answers are used up in order: the first report gets the one that just fits, the second the one
  // that is a mebibyte too long.
  sim.http.on(kUrl16).queue(SimHttpAnswer::ok(std::string(4096, 'k'))).queue(SimHttpAnswer::ok(longAnswer));
  reporter.sendReport("launch", 1);
  reporter.sendReport("launch", 1);
  sim.clock.advanceBy(1);
  sim.http.pump();
  // The sink above holds a reference to lines, so it must be replaced before that vector goes out
  // of scope.
  log::setSink([](const std::string& l) { std::fprintf(stderr, "%s\n", l.c_str()); });
  // The limit travels with the request, so the client can stop keeping bytes while the answer is
  // still coming in.
  for (const auto& r : sim.http.requests()) EXPECT_EQ(r.bodyLimit, 4096u);
  EXPECT_EQ(lines, (std::vector<std::string>{std::string(4096, 'k'),
                                             std::string(4096, 'a') + " [answer cut at 4096 bytes]"}));
}

TEST_F(ReporterTest, ExtraFieldsReplaceOrAddAndMacStaysLast) {
  // "event" is a standard member and takes the new value in its place; the other three are added.
  reporter.sendReport("launch", 1, {{"event", "custom"}, {"count", 3.0}, {"ratio", 0.5}, {"code", "3"}});
  std::string raw = sim.http.requests().back().body;
  auto body = nlohmann::json::parse(raw);
  EXPECT_EQ(body["event"], "custom");
  // A whole number loses its fraction, 3.0 becoming 3, while the text "3" keeps its quotes. The
  // added fields stay in the order given.
  EXPECT_NE(raw.find(R"("count":3,"ratio":0.5,"code":"3",)"), std::string::npos) << raw;

  // An extra mac does not replace the standard one: the body then has the name twice. The raw text
  // is searched here because a parsed object keeps only one of the two.
  reporter.sendReport("launch", 1, {{"mac", "extra"}});
  raw = sim.http.requests().back().body;
  std::size_t first = raw.find(R"("mac":"extra")");
  std::size_t last = raw.rfind(R"("mac":)");
  ASSERT_NE(first, std::string::npos) << raw;
  EXPECT_LT(first, last);
  // The device's own value closes the object, so a parser that lets the last duplicate win ends up
  // with it.
  EXPECT_TRUE(raw.ends_with(R"("mac":"idfa-1"})")) << raw;
}

TEST_F(ReporterTest, FailedReportIsLostAndOnlyTheAnswerIsLogged) {
  std::vector<std::string> lines;
  log::setSink([&](const std::string& l) { lines.push_back(l); });
  // The first report fails in transfer and the second is answered, so a line logged for the
  // failure would show up next to the answer.
  sim.http.on(kUrl16).queue(SimHttpAnswer::failure(7)).queue(SimHttpAnswer::ok("{\"objectId\":\"x1\"}"));
  reporter.sendReport("launch", 1);
  reporter.sendReport("launch", 1);
  // Five seconds in steps of one leave time for a second attempt to appear, if there were any.
  for (int i = 0; i < 5; ++i) {
    sim.clock.advanceBy(1);
    sim.http.pump();
  }
  log::setSink([](const std::string& l) { std::fprintf(stderr, "%s\n", l.c_str()); });
  EXPECT_EQ(sim.http.requests().size(), 2u) << "no retry";
  // The reporter ends a failed request itself instead of leaving it open.
  EXPECT_TRUE(sim.http.requests()[0].cancelled);
  EXPECT_EQ(lines, (std::vector<std::string>{"{\"objectId\":\"x1\"}"}));
  for (const auto& l : lines) {
    EXPECT_EQ(l.find(kAppId), std::string::npos);
    EXPECT_EQ(l.find(kApiKey), std::string::npos);
  }
}

}  // namespace
}  // namespace preflight
