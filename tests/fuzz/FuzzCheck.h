#pragma once
// A failed check in a fuzz target stops the run, so the fuzzer keeps the input.

namespace preflight::fuzz {

inline void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace preflight::fuzz
