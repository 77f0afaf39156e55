// The shared vocabulary of the debug texts: a sink that knows whether the multi-line form was
// asked for, and builders for the record, tuple, list and map shapes, so that each type's debug
// form is a few calls. Compact: Name { a: 1, b: 2 }, Name(1, 2), [1, 2], {k: v}. Multi-line: one
// item a line, indented by four spaces and followed by a comma, the closing bracket on its own
// line. Nested values inherit the form. A sink is used by one thread at a time; it can not fail.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace tolvane::util {

class DebugOut {
 public:
  explicit DebugOut(bool multi_line = false) : multi_line_(multi_line) {}

  bool multi_line() const { return multi_line_; }

  // Appends text; every line begun inside an indented item gets the item's indentation.
  void write(std::string_view text);
  void write(char c) { write(std::string_view(&c, 1)); }

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

  // Items of a multi-line shape are written one level deeper.
  void indent() { ++depth_; }
  void outdent() { --depth_; }

 private:
  std::string out_;
  bool multi_line_;
  bool line_start_ = false;
  int depth_ = 0;
};

namespace debug_detail {

// One item of any shape; `write_item` is called with the sink and writes the item's own form.
template <class F>
void item(DebugOut& out, bool first, std::string_view open, F&& write_item) {
  if (out.multi_line()) {
    if (first) {
      out.write(open);
      out.write('\n');
    }
    out.indent();
    write_item(out);
    out.write(",\n");
    out.outdent();
  } else {
    out.write(first ? open : std::string_view(", "));
    write_item(out);
  }
}

}  // namespace debug_detail

// Name { field: value, ... }; a record without fields is its name alone.
class DebugRecord {
 public:
  DebugRecord(DebugOut& out, std::string_view name) : out_(out) { out_.write(name); }

  template <class F>
  DebugRecord& field(std::string_view name, F&& write_value) {
    debug_detail::item(out_, count_ == 0, out_.multi_line() ? " {" : " { ", [&](DebugOut& o) {
      o.write(name);
      o.write(": ");
      write_value(o);
    });
    ++count_;
    return *this;
  }

  void finish() {
    if (count_ > 0) out_.write(out_.multi_line() ? "}" : " }");
  }

 private:
  DebugOut& out_;
  int count_ = 0;
};

// Name(value, ...); a tuple without fields is its name alone, and an unnamed group of one value
// keeps a comma so that it does not read as plain parentheses.
class DebugTuple {
 public:
  DebugTuple(DebugOut& out, std::string_view name) : out_(out), unnamed_(name.empty()) {
    out_.write(name);
  }

  template <class F>
  DebugTuple& field(F&& write_value) {
    debug_detail::item(out_, count_ == 0, "(", write_value);
    ++count_;
    return *this;
  }

  void finish() {
    if (count_ == 0) return;
    if (count_ == 1 && unnamed_ && !out_.multi_line()) out_.write(',');
    out_.write(')');
  }

 private:
  DebugOut& out_;
  bool unnamed_;
  int count_ = 0;
};

// [value, ...]; an empty list is [] in both forms.
class DebugList {
 public:
  explicit DebugList(DebugOut& out, char open = '[', char close = ']')
      : out_(out), open_(open), close_(close) {}

  template <class F>
  DebugList& entry(F&& write_value) {
    debug_detail::item(out_, count_ == 0, std::string_view(&open_, 1), write_value);
    ++count_;
    return *this;
  }

  void finish() {
    if (count_ == 0) out_.write(open_);
    out_.write(close_);
  }

 private:
  DebugOut& out_;
  char open_;
  char close_;
  int count_ = 0;
};

// {key: value, ...}; an empty map is {} in both forms.
class DebugMap {
 public:
  explicit DebugMap(DebugOut& out) : list_(out, '{', '}') {}

  template <class K, class V>
  DebugMap& entry(K&& write_key, V&& write_value) {
    list_.entry([&](DebugOut& o) {
      write_key(o);
      o.write(": ");
      write_value(o);
    });
    return *this;
  }

  void finish() { list_.finish(); }

 private:
  DebugList list_;
};

}  // namespace tolvane::util
