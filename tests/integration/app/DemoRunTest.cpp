// `preflight demo` as a newcomer runs it: the launch against the demo's
// loopback servers, then what the servers saw, as a table per server, or
// request by request with --verbose.
#include <gtest/gtest.h>

#include <regex>

#include "ProgramRun.h"

namespace preflight::testing {
namespace {

TEST(DemoRun, EndsWithATableOfWhatEachServerSawOrEveryRequestWithVerbose) {
  for (bool verbose : {false, true}) {
    SCOPED_TRACE(verbose ? "--verbose" : "plain");
    TempDir dir;
    std::vector<std::string> args{"demo", "--files", "2", "--writable", dir / "w"};
    if (verbose) args.push_back("--verbose");
    ProgramResult r = Program(args).wait();
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const bool listsRequests =
        r.out.find("mirror 1:        GET /1.1.0/md5en_US.zip 404 0") != std::string::npos;
    EXPECT_EQ(listsRequests, verbose) << r.out;
    // The first mirror is asked only for the manifest, which it lacks; the
    // second server answers the area list, the manifest and the files (200)
    // and takes the launch's reports (204).
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\n  mirror 1 +1 +0  404: 1\n"))) << r.out;
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex("\n  host 2/mirror 2 +[0-9]+ +[1-9][0-9]*  200: [0-9]+, 204: [0-9]+\n")))
        << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\n  host 1 +- +-  nothing listens there"))) << r.out;
  }
}

}  // namespace
}  // namespace preflight::testing
