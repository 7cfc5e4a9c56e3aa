#pragma once
// How a manifest path becomes a file below the download root: which paths are
// refused, where a file is saved, and which files are stored inflated.
// Pure functions on bytes; no locale, no file system.
#include <cstddef>
#include <string>
#include <string_view>

namespace preflight {

// True when the path names a file below the download root and nothing else.
// Refused: the empty path; an absolute path ("/..." or a drive prefix such as
// "C:" on the Windows build); any ".." piece; a backslash (a separator on
// Windows, so "..\\x" would climb there); a NUL byte (it cuts the path short in
// every C file API); and a path whose last piece is empty or "." (it names a
// directory, so it could never be saved and would only fail over and over).
// An empty or "." piece inside the path ("a//b", "a/./b") stays below the root
// and is kept: such paths are served as they are written.
bool isSafeManifestPath(std::string_view path);

// The longest file name and path, in bytes, that the download root can hold
// for a file: what the file system allows (255 and 4095) less what a file's
// temporary names add to its name while it is received and staged (at most
// ".part-staged" and the whole-file write's ".part~" after it).
inline constexpr std::size_t kTemporarySuffixBytes = 18;
inline constexpr std::size_t kMaxStoredNameBytes = 255 - kTemporarySuffixBytes;
inline constexpr std::size_t kMaxStoredPathBytes = 4095 - kTemporarySuffixBytes;

// Why a save path cannot be stored below a root of rootBytes bytes (a piece
// longer than kMaxStoredNameBytes, or the whole path longer than
// kMaxStoredPathBytes), or "" when it can.
std::string whyUnstorable(std::string_view savePath, std::size_t rootBytes);

// The path with every locale piece ("/", two lower-case ASCII letters, "-", two
// upper-case ASCII letters, "/") replaced by one "/", left to right without
// overlaps: a locale piece at the very start stays, and of two in a row only
// the first goes ("res/zh-CN/en-US/a.png" -> "res/en-US/a.png").
std::string savePathFor(std::string_view path);

// The path as it goes into a request address: every byte of every piece that
// is not an unreserved URI character (A-Z a-z 0-9 - . _ ~) as %XX, the "/"
// between pieces kept. So "a b/c?#%+.png" is asked for as
// "a%20b/c%3F%23%25%2B.png" and a server that decodes the path finds the file
// under its own name, whatever bytes (UTF-8 included) the name holds.
std::string requestPathFor(std::string_view path);

// True when the mirror serves the file as a zlib stream that is stored
// inflated: the text after the last "." is "lua" (the game's scripts), "txt" or
// "plist", compared byte for byte, so "a.TXT" and "README" are stored as served.
bool isCompressedKind(std::string_view savePath);

// How a file's bytes arrive: as they are stored, or as a zlib stream that is
// inflated on the way to disk (the compressed kinds).
enum class BodyForm { AsStored, Deflated };
BodyForm bodyFormOf(std::string_view savePath);

}  // namespace preflight
