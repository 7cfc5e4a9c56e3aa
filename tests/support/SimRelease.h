#pragma once
// A release as the sim platform's mirror serves it: the files in a version's
// folder (compressed kinds as zlib streams, the rest as they are) and the
// deflated manifest beside them that lists each as path@md5_size. The
// updater's and the launch's scenarios publish through these, so both build
// the same release the same way.
#include <string>
#include <vector>

#include "codec/Compression.h"
#include "platform/sim/SimHttpClient.h"
#include "support/RootCheck.h"
#include "updater/SavePath.h"

namespace preflight::testing {

// A file of a release, with the content the game reads.
using ServedFile = RootFile;

// The manifest's text: one path@md5_size entry per file, each ended by "\r".
inline std::string manifestOf(const std::vector<ServedFile>& files) {
  std::string text;
  for (const ServedFile& f : files) text += f.path + "@" + recordValueOf(f.content) + "\r";
  return text;
}

// A version's folder on a mirror, ending with "/".
inline std::string releaseFolder(const std::string& mirror, const std::string& version) {
  return mirror + "/" + version + "/";
}

// Serves the manifest text (deflated) under name in the folder.
inline sim::SimHttpRoute& serveManifest(sim::SimHttpClient& http, const std::string& folder,
                                        const std::string& text, const std::string& name = "md5en_US.zip") {
  return http.on(folder + name).always(sim::SimHttpAnswer::ok(deflateWhole(text)));
}

// Serves each file in the folder, every answer taking seconds of sim time.
inline void serveFiles(sim::SimHttpClient& http, const std::string& folder,
                       const std::vector<ServedFile>& files, double seconds = 0) {
  for (const ServedFile& f : files) {
    std::string body = isCompressedKind(savePathFor(f.path)) ? deflateWhole(f.content) : f.content;
    http.on(folder + f.path).always(sim::SimHttpAnswer::ok(body, seconds));
  }
}

// The files and a manifest listing them.
inline void publishRelease(sim::SimHttpClient& http, const std::string& folder,
                           const std::vector<ServedFile>& files,
                           const std::string& manifestName = "md5en_US.zip") {
  serveFiles(http, folder, files);
  serveManifest(http, folder, manifestOf(files), manifestName);
}

}  // namespace preflight::testing
