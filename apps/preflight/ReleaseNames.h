#pragma once
// Whether the files of a release can reach every device under their names.
// The client percent-encodes each piece of a path, so blanks, "?", "#", "%",
// "+" and UTF-8 travel fine; what remains are names a device cannot store or
// that the manifest cannot hold. Pure; any thread.
#include <optional>
#include <string>
#include <vector>

namespace preflight {

// A name for a message: in double quotes, with control characters written as
// \t, \n, \r or \xNN so that a terminal shows them and is not moved by them.
std::string quotedName(const std::string& name);

// Why no device could fetch and store the file, or nullopt. Refused: a
// backslash (a separator on Windows) or a leading drive letter and ":", which
// the launcher refuses to save anywhere; bytes that are not UTF-8 (phone file
// systems take only UTF-8 names); a piece longer than 255 bytes (every file
// system's limit); and a top-level md5.txt, which the device keeps its own
// record of downloads in. Control characters travel encoded and phones store
// them; only a Windows build cannot (a warning below). A carriage return or
// "@" cannot stand in the manifest at all (listReleaseFiles refuses those).
std::optional<std::string> unstorableNameReason(const std::string& path);

// Where a 64-bit iPhone or iPad asks for a path: the launcher replaces every
// "script" in its whole request address by "script64". Publish writes a copy of
// each such file there, so those devices find the same bytes the manifest
// records; nullopt for a path without "script".
std::optional<std::string> wideScriptPath(const std::string& path);

// Release files that stand where a 64-bit device asks for another file
// ("script64/a.lua" beside "script/a.lua"). One message per clash.
std::vector<std::string> wideScriptClashes(const std::vector<std::string>& paths);

// Files that no device can hold side by side: a path saved (locale pieces
// dropped) under a name that another file's save path needs as a folder, as
// "text/en-US/notes" and "text/notes/a.txt". One message per pair, naming both.
std::vector<std::string> saveConflicts(const std::vector<std::string>& paths);

// Names that work on some devices and not on others, one message each:
// paths that differ only by letter case, or that the updater saves under the
// same name (locale pieces are dropped on the device), which collide on a
// case-insensitive file system; and pieces that a Windows desktop build cannot
// store (reserved names, control characters, <>:"|?*, a trailing dot or blank). The paths come sorted; so do
// the messages.
std::vector<std::string> nameWarnings(const std::vector<std::string>& paths);

}  // namespace preflight
