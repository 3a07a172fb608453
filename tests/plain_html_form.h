// The form reader as plainly as it can be written: the whole page
// lower-cased six times and then searched, the fields text searched and cut
// on every field. The tests and the fuzz target hold the real reader to it.
#pragma once

#include <string>
#include <string_view>

#include "text.h"

namespace plain {

inline std::string PlainValue(std::string_view t, size_t r) {
  if (r >= t.size()) return {};
  if (t[r] == '"' || t[r] == '\'') {
    const size_t close = t.find(t[r], r + 1);
    return close == std::string_view::npos ? std::string() : std::string(t.substr(r + 1, close - r - 1));
  }
  const utils::Pos end = utils::FirstCharOf(" >", t.substr(r));
  return end == 0 ? std::string() : std::string(t.substr(r, static_cast<size_t>(end - 1)));
}

inline void PlainReadHtmlForm(std::string_view page, std::string& action, bool replace, std::string& fields) {
  std::string text(page);
  for (const char* name : {"<form", "</form", "<input", "action=", "name=", "value="})
    text = utils::ReplaceNoCase(text, name, name);
  fields.clear();
  const size_t start = text.find("<form");
  if (start == std::string::npos) return;
  std::string form = text.substr(start);
  form = form.substr(0, form.find("</form"));
  action.clear();
  if (const size_t a = form.find("action="); a != std::string::npos) action = PlainValue(form, a + 7);
  std::string list;
  for (size_t input; (input = form.find("<input")) != std::string::npos;) {
    form = form.substr(input + 6);
    std::string name, value;
    if (const size_t n = form.find("name="); n != std::string::npos) name = PlainValue(form, n + 5);
    const size_t v = form.find("value="), g = form.find('>');
    if (v != std::string::npos && g != std::string::npos && v < g) value = PlainValue(form, v + 6);
    if (name.empty()) continue;
    if (replace && list.find(name + "=") != std::string::npos) list = utils::DeleteLineWith(list, name + "=");
    list += name + "=" + value + "\n";
  }
  fields = utils::TrimControls(list);
}

}  // namespace plain
