#pragma once
// `preflight publish`: its options (a release file, with flags on top) and what
// it tells: a summary, or with --json one JSON document for CI. Main thread.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "Publisher.h"

namespace preflight {

struct PublishFlags {
  std::filesystem::path release;  // empty: none
  PublishOptions given;           // only what the flags named
  bool json = false;
  CLI::App* command = nullptr;  // which flags were given
};

void addPublishCommand(CLI::App& app, PublishFlags& flags);

// The release file's options with the given flags on top. Throws PublishError
// or ReleaseConfigError.
PublishOptions publishOptions(const PublishFlags& flags);

// Runs the command: 0 when published (or when a dry run found nothing wrong),
// kExitFailure when the release was refused or writing failed; bad options or a refused release go to
// badArguments with the message, and its result is returned.
int publishCommand(const PublishFlags& flags, std::ostream& out, std::ostream& err,
                   const std::function<int(const std::string&)>& badArguments);

// The report as one JSON document.
std::string publishJson(const PublishReport& report);

}  // namespace preflight
