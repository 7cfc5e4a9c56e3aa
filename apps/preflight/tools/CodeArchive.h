#pragma once
// Code archives of Lua modules: a zip with the sources stored uncompressed, in
// name order, with one fixed time stamp, so the same sources always give the
// same bytes (and the same line in md5.txt).
#include <filesystem>

namespace preflight::examples {

// Every ".lua" file below sourceDir, under its path relative to it ("a/b.lua"
// is the module "a.b").
void writeCodeArchive(const std::filesystem::path& sourceDir, const std::filesystem::path& archive);

}  // namespace preflight::examples
