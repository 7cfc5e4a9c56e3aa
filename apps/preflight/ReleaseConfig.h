#pragma once
// A release file: one JSON object that describes a release for
// `preflight publish --release FILE`. Any thread.
//
//   {
//     "bundleId": "com.example.game",        the area list's name, with appVersion
//     "appVersion": "1.2.0",                 whose area list this writes
//     "resVersion": "1.1.0",                 the version folder
//     "locale": "en_US",                     the manifest md5<locale>.zip
//     "mirrors": ["https://cdn.example.com/game"],
//     "hostDir": "serverlist",
//     "from": "release/",                    relative to the release file's folder
//     "upgrade": { "appVersion": "1.3.0", "forced": true, "url": "https://..." },
//     "areas": [ { "id": "1", "name": "Harbour", "host": "...", "port": 9101 } ],
//     "config": { "LOGLEVEL": "2" },         texts (numbers are written as text)
//     "sdkconfig": { "channel": "store" },
//     "include": ["..."], "exclude": ["*.psd"]
//   }
//
// Every key is optional in the file; publish needs appVersion, resVersion,
// mirrors and from from the file or the command line. Unknown keys and values
// of the wrong type are refused, naming the key.
#include <filesystem>
#include <stdexcept>
#include <string>

#include "Publisher.h"

namespace preflight {

// A release file that cannot be used; the message names the file and the key.
struct ReleaseConfigError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Options from the file, on top of `base` (the defaults).
PublishOptions readReleaseConfig(const std::filesystem::path& file, PublishOptions base = {});
// The same for text already read; `file` locates "from" and names the file in messages.
PublishOptions parseReleaseConfig(const std::string& text, const std::filesystem::path& file,
                                  PublishOptions base = {});

}  // namespace preflight
