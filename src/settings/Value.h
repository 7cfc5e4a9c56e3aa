#pragma once
// A setting's value. Counts as false only when absent or the boolean false.
#include <any>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "settings/XmlNode.h"

namespace preflight {

struct Absent {
  bool operator==(const Absent&) const = default;
};

// An operation held in a setting (a callback or a view factory). The std::any
// holds a std::function whose signature the reader of the setting knows.
struct Operation {
  std::shared_ptr<const std::any> fn;
  bool operator==(const Operation& o) const { return fn == o.fn; }
};

using TextList = std::vector<std::string>;
using TextMap = std::map<std::string, std::string>;
using NodePtr = std::shared_ptr<const XmlNode>;

class Value {
 public:
  using Storage = std::variant<Absent, bool, double, std::string, TextList, TextMap, NodePtr, Operation>;

  Value() = default;
  Value(bool b) : v_(b) {}
  Value(double d) : v_(d) {}
  Value(int i) : v_(static_cast<double>(i)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(TextList l) : v_(std::move(l)) {}
  Value(TextMap m) : v_(std::move(m)) {}
  Value(NodePtr n) : v_(std::move(n)) {}
  Value(Operation o) : v_(std::move(o)) {}
  template <class F>
  static Value operation(F f) {
    return Value(Operation{std::make_shared<const std::any>(std::move(f))});
  }

  bool isAbsent() const { return std::holds_alternative<Absent>(v_); }
  bool isBool() const { return std::holds_alternative<bool>(v_); }
  bool isNumber() const { return std::holds_alternative<double>(v_); }
  bool isText() const { return std::holds_alternative<std::string>(v_); }
  bool isList() const { return std::holds_alternative<TextList>(v_); }
  bool isMap() const { return std::holds_alternative<TextMap>(v_); }
  bool isNode() const { return std::holds_alternative<NodePtr>(v_); }
  bool isOperation() const { return std::holds_alternative<Operation>(v_); }

  // The truthiness rule: false only for absent and the boolean false.
  bool truthy() const {
    if (isAbsent()) return false;
    if (auto b = std::get_if<bool>(&v_)) return *b;
    return true;
  }

  // A feature switch as a settings file or the area list's config element
  // writes it: true, a number other than 0, or a text other than "", "0" and
  // "false". Absent and anything else is off.
  bool switchedOn() const {
    if (auto b = std::get_if<bool>(&v_)) return *b;
    if (auto n = std::get_if<double>(&v_)) return *n != 0;
    if (auto t = std::get_if<std::string>(&v_)) return !t->empty() && *t != "0" && *t != "false";
    return false;
  }

  bool asBool() const { return std::get<bool>(v_); }
  double asNumber() const { return std::get<double>(v_); }
  const std::string& asText() const { return std::get<std::string>(v_); }
  const TextList& asList() const { return std::get<TextList>(v_); }
  TextList& asList() { return std::get<TextList>(v_); }
  const TextMap& asMap() const { return std::get<TextMap>(v_); }
  TextMap& asMap() { return std::get<TextMap>(v_); }
  const NodePtr& asNode() const { return std::get<NodePtr>(v_); }
  template <class F>
  const F* asOperation() const {
    auto op = std::get_if<Operation>(&v_);
    return op && op->fn ? std::any_cast<F>(op->fn.get()) : nullptr;
  }

  // Text, or "" for anything else.
  std::string textOr(const std::string& fallback = "") const { return isText() ? asText() : fallback; }
  // The value read as a number: a number as it is, a text when all of it reads
  // as a decimal number; nullopt otherwise.
  std::optional<double> toNumber() const;
  // The script host's ordinary conversion to text (numbers without a trailing
  // ".0" when whole, booleans as true/false, absent as "nil").
  std::string toText() const;

  const Storage& storage() const { return v_; }
  bool operator==(const Value& o) const { return v_ == o.v_; }

 private:
  Storage v_;
};

}  // namespace preflight
