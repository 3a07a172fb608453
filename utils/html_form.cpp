#include "html_form.h"

#include "text.h"

namespace trill {

namespace {

// The value of an attribute whose "=" ends right before byte r (0-based): a
// quoted value up to its closing quote, or a bare one up to a blank or ">".
// Empty when the closing byte never comes.
std::string_view AttributeValue(std::string_view t, size_t r) {
  if (r >= t.size()) return {};
  const char quote = t[r];
  if (quote == '"' || quote == '\'') {
    const size_t close = t.find(quote, r + 1);
    return close == std::string_view::npos ? std::string_view() : t.substr(r + 1, close - r - 1);
  }
  const std::string_view rest = t.substr(r);
  const Pos end = FirstCharOf(" >", rest);
  return end == 0 ? std::string_view() : rest.substr(0, static_cast<size_t>(end - 1));
}

}  // namespace

void ReadHtmlForm(std::string_view page, std::string& action, bool replace, std::string& fields) {
  std::string text(page);
  for (const char* tag : {"<form", "</form", "<input", "action=", "name=", "value="})
    text = ReplaceNoCase(text, tag, tag);
  fields.clear();

  std::string_view form = text;
  const size_t start = form.find("<form");
  if (start == std::string_view::npos) return;
  form.remove_prefix(start);
  form = form.substr(0, form.find("</form"));

  action.clear();
  if (const size_t a = form.find("action="); a != std::string_view::npos)
    action = AttributeValue(form, a + 7);

  std::string list;
  for (size_t input; (input = form.find("<input")) != std::string_view::npos;) {
    form.remove_prefix(input + 6);
    std::string_view name, value;
    // Not limited to this tag: a nameless input takes the next name there is.
    if (const size_t n = form.find("name="); n != std::string_view::npos)
      name = AttributeValue(form, n + 5);
    const size_t v = form.find("value="), g = form.find('>');
    if (v != std::string_view::npos && g != std::string_view::npos && v < g)
      value = AttributeValue(form, v + 6);
    if (name.empty()) continue;
    const std::string key = std::string(name) + "=";
    if (replace && list.find(key) != std::string::npos) list = DeleteLineWith(list, key);
    list += key;
    list += value;
    list += '\n';
  }
  fields = TrimControls(list);
}

}  // namespace trill
