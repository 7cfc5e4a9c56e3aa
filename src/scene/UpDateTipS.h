#pragma once
// The loading tips shown under the progress bar: one-line gameplay hints in
// English, UTF-8, each at most 91 characters. One entry is "Loading..."; one
// hint stands twice, so it is drawn twice as often; one keeps its words
// together with non-breaking spaces.
#include <array>
#include <string_view>

namespace preflight {

inline constexpr std::size_t kTipCount = 37;
inline constexpr std::size_t kTipMaxCharacters = 91;

extern const std::array<std::string_view, kTipCount> UpDateTipS;

}  // namespace preflight
