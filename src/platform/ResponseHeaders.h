#pragma once
// The headers of one HTTP answer, looked up by name in any case. Filled from
// the raw lines as they arrive ("Name: value", CRLF and all); a status line
// starts a new answer (a redirect's or an interim answer's headers are not
// the final answer's).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace preflight {

class ResponseHeaders {
 public:
  // One raw line of the header block.
  void addLine(std::string_view line);
  void add(std::string name, std::string value);
  void clear() { fields_.clear(); }
  // The first value of the name, "" when the answer had none.
  std::string get(std::string_view name) const;

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

}  // namespace preflight
