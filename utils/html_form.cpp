#include "html_form.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codepage.h"
#include "text.h"

namespace utils {

// How the reader keeps its cost proportional to the page, not to the page
// times the number of inputs:
//
// Lower-casing "<form", "</form", "<input", "action=", "name=" and "value=" in
// the whole page only moves upper-case letters to lower case inside matches
// of those six names, and none of them can overlap itself, so every search for
// them finds the same positions when it matches them in any letter case on the
// raw page. The page is therefore searched as it is, and only the texts copied
// out of it (the action, the names and the values) are lower-cased, by the
// same replacements. A copied text starts after a quote or an "=" and ends
// before a quote, a blank or ">", bytes that no match can run across, so it
// reads exactly as it would have in the lower-cased page.
//
// Searches that can come back empty-handed (a "value=" no later input has,
// an unclosed quote) remember their last hit: positions only move forward, so
// a hit still ahead of the position is the answer again.
//
// A field that replaces an earlier one looks for lines holding its name + "="
// through an index instead of through the whole fields text; see Replacer.

namespace {

constexpr size_t kNone = std::string_view::npos;

inline unsigned char U8(char c) { return static_cast<unsigned char>(c); }

constexpr std::array<std::string_view, 6> kLowered = {"<form", "</form", "<input", "action=", "name=", "value="};

// Byte k of `name` matches its own byte or that byte's code-page upper-case
// form, as when the page is lower-cased. The search runs on a byte that has
// no second case form ("<" or "=", which every one of the six names holds).
struct AnyCase {
  std::string_view name;
  std::array<char, 8> upper{};
  size_t anchor = 0;

  explicit AnyCase(std::string_view n) : name(n) {
    for (size_t k = 0; k < n.size(); ++k) {
      upper[k] = static_cast<char>(platform::CpUpper(U8(n[k])));
      if (upper[k] == n[k]) anchor = k;
    }
  }

  bool At(std::string_view t, size_t at) const {
    for (size_t k = 0; k < name.size(); ++k)
      if (t[at + k] != name[k] && t[at + k] != upper[k]) return false;
    return true;
  }

  // The first match starting at or after `from`, or kNone.
  size_t Find(std::string_view t, size_t from) const {
    if (name.size() > t.size()) return kNone;
    const size_t last = t.size() - name.size();  // the last start at which the name fits
    for (size_t at = from; at <= last; ++at) {
      const void* hit = std::memchr(t.data() + at + anchor, name[anchor], last - at + 1);
      if (!hit) return kNone;
      at = static_cast<size_t>(static_cast<const char*>(hit) - t.data()) - anchor;
      if (At(t, at)) return at;
    }
    return kNone;
  }
};

// A text copied out of the page, lower-cased where the whole page would be.
// Only a text holding "<" or "=" can hold one of the six names.
std::string_view Lowered(std::string_view piece, std::string& store) {
  if (std::none_of(piece.begin(), piece.end(), [](char c) { return c == '<' || c == '='; })) return piece;
  store.assign(piece);
  for (std::string_view name : kLowered) store = ReplaceNoCase(store, name, name);
  return store;
}

// The first hit at or after a position that only moves forward.
struct ForwardSearch {
  size_t from = 0, hit = kNone;
  bool known = false;

  template <class Search>
  size_t At(size_t pos, Search search) {
    if (!known || pos < from || (hit != kNone && hit < pos)) {
      hit = search(pos);
      from = pos;
      known = true;
    }
    return hit;
  }
};

// The value of an attribute whose "=" ends right before byte r: a quoted value
// up to its closing quote, or a bare one up to a blank or ">". Empty when the
// closing byte never comes.
struct ValueReader {
  ForwardSearch double_quote, single_quote, bare_end;

  std::string_view Read(std::string_view t, size_t r) {
    if (r >= t.size()) return {};
    const char quote = t[r];
    if (quote == '"' || quote == '\'') {
      ForwardSearch& search = quote == '"' ? double_quote : single_quote;
      const size_t close = search.At(r + 1, [&](size_t from) { return t.find(quote, from); });
      return close == kNone ? std::string_view() : t.substr(r + 1, close - r - 1);
    }
    const size_t end = bare_end.At(r, [&](size_t from) {
      const Pos p = FirstCharOf(" >", t.substr(from));
      return p == 0 ? kNone : from + static_cast<size_t>(p - 1);
    });
    return end == kNone ? std::string_view() : t.substr(r, end - r);
  }
};

// One field in the list of fields: its name from name_at, then "=", the
// value and LF up to end. A page handed over by the host is far below 4 GB.
struct Field {
  uint32_t name_at, name_size, end;
};

constexpr uint32_t kNil = UINT32_MAX;
constexpr uint64_t kRadix = 0x100000001B3ull;

// Replacing fields by name. A field's name + "=" occurs in a line exactly when
// the name ends one of the line's runs of bytes up to an "=" (a name without
// "=" or LF cannot span two runs); the line to remove is the first holding it
// in code-page lower case, which reads the same way on the lowered line. So
// every line is looked up once by those run endings that are as long as some
// name of the form, as written and lowered, and each name keeps the lines
// holding it, in order. From a name with "=" or LF in it on, the text itself
// is searched, as it always could be.
struct Replacer {
  // A name of the form as written (role 0), lowered (role 1), or both when
  // lowering leaves it as it is; for each role, the chain of lines holding it.
  struct Key {
    const char* text;
    uint32_t size;
    bool role[2];
    uint32_t first[2], last[2];
  };
  struct Slot {
    uint32_t key;  // key index + 1, or 0 when free
    uint32_t tag;  // upper half of the key's hash
  };
  struct Node {
    uint32_t line, next;
  };
  struct Line {
    uint32_t at, size;
  };

  const std::string& list;
  const std::vector<Field>& fields;
  std::array<unsigned char, 256> lower{};
  std::string lowered_names;
  std::vector<Key> keys;
  std::vector<Slot> slots;
  std::vector<uint64_t> sieve;  // a bit per key hash: most endings are no name and stop here
  int slot_bits = 0, sieve_bits = 0;
  std::vector<std::array<uint32_t, 2>> field_keys;  // per field: as written, lowered
  size_t indexed_fields = 0;                        // the fields served by the keys
  size_t longest = 0;
  uint64_t lengths = 0;  // bit n: some name has n bytes (n < 64)
  std::array<bool, 256> starts{};  // the first bytes of the names, as written and lowered
  std::vector<Node> nodes;
  std::vector<Line> lines;
  std::vector<bool> alive;

  Replacer(const std::string& l, const std::vector<Field>& f) : list(l), fields(f) {
    for (size_t c = 0; c < lower.size(); ++c) lower[c] = platform::CpLower(static_cast<unsigned char>(c));
  }

  std::string_view Name(const Field& f) const { return std::string_view(list).substr(f.name_at, f.name_size); }

  // Hash of a text read from its last byte back, so that the endings of a run
  // hash one byte at a time.
  static uint64_t Hash(std::string_view t) {
    uint64_t h = 0, power = 1;
    for (size_t k = t.size(); k-- > 0;) {
      h += (U8(t[k]) + 1u) * power;
      power *= kRadix;
    }
    return h;
  }

  size_t SlotOf(uint64_t hash) const {
    return static_cast<size_t>((hash * 0x9E3779B97F4A7C15ull) >> (64 - slot_bits));
  }
  size_t SieveBit(uint64_t hash) const {
    return static_cast<size_t>((hash * 0xC2B2AE3D27D4EB4Full) >> (64 - sieve_bits));
  }
  bool Sifted(uint64_t hash) const {
    const size_t bit = SieveBit(hash);
    return (sieve[bit / 64] >> (bit % 64) & 1) != 0;
  }

  // The key whose text equals `t` (or `t` lowered), or kNil.
  template <bool kLower>
  uint32_t Lookup(std::string_view t, uint64_t hash) const {
    const uint32_t tag = static_cast<uint32_t>(hash >> 32);
    for (size_t s = SlotOf(hash);; s = (s + 1) & (slots.size() - 1)) {
      const Slot slot = slots[s];
      if (slot.key == 0) return kNil;
      if (slot.tag != tag) continue;
      const Key& key = keys[slot.key - 1];
      if (key.size != t.size()) continue;
      size_t k = 0;
      while (k < t.size() && (kLower ? static_cast<char>(lower[U8(t[k])]) : t[k]) == key.text[k]) ++k;
      if (k == t.size()) return slot.key - 1;
    }
  }

  uint32_t AddKey(std::string_view text, int role) {
    const uint64_t hash = Hash(text);
    uint32_t k = Lookup<false>(text, hash);
    if (k == kNil) {
      k = static_cast<uint32_t>(keys.size());
      keys.push_back(Key{text.data(), static_cast<uint32_t>(text.size()), {false, false}, {kNil, kNil}, {kNil, kNil}});
      size_t s = SlotOf(hash);
      while (slots[s].key != 0) s = (s + 1) & (slots.size() - 1);
      slots[s] = Slot{k + 1, static_cast<uint32_t>(hash >> 32)};
      const size_t bit = SieveBit(hash);
      sieve[bit / 64] |= uint64_t{1} << (bit % 64);
    }
    keys[k].role[role] = true;
    return k;
  }

  // Keys for the names of the fields up to the first name that has "=" or LF.
  void AddKeys() {
    size_t count = 0, bytes = 0;
    const auto plain = [](std::string_view name) {
      return std::none_of(name.begin(), name.end(), [](char c) { return c == '=' || c == '\n'; });
    };
    while (count < fields.size() && plain(Name(fields[count]))) bytes += fields[count++].name_size;
    indexed_fields = count;
    const auto changes = [&](std::string_view name) {
      return std::any_of(name.begin(), name.end(), [&](char c) { return lower[U8(c)] != U8(c); });
    };
    size_t most = count;  // keys at most: one per name, two when lowering changes it
    for (size_t i = 0; i < count; ++i) most += changes(Name(fields[i])) ? 1 : 0;
    for (slot_bits = 4; (size_t{1} << slot_bits) < 2 * most; ++slot_bits) {
    }
    for (sieve_bits = 9; (size_t{1} << sieve_bits) < 8 * most; ++sieve_bits) {
    }
    slots.assign(size_t{1} << slot_bits, Slot{0, 0});
    sieve.assign((size_t{1} << sieve_bits) / 64, 0);
    keys.reserve(most);
    field_keys.reserve(count);
    lowered_names.reserve(bytes);  // lowered keys point into it
    for (size_t i = 0; i < count; ++i) {
      const std::string_view name = Name(fields[i]);
      const uint32_t as_written = AddKey(name, 0);
      uint32_t lowered = as_written;
      starts[U8(name[0])] = starts[lower[U8(name[0])]] = true;
      if (changes(name)) {
        const size_t at = lowered_names.size();
        for (char c : name) lowered_names += static_cast<char>(lower[U8(c)]);
        lowered = AddKey(std::string_view(lowered_names).substr(at), 1);
      } else {
        keys[as_written].role[1] = true;
      }
      field_keys.push_back({as_written, lowered});
      longest = std::max(longest, name.size());
      if (name.size() < 64) lengths |= uint64_t{1} << name.size();
    }
  }

  void Chain(uint32_t key, int role, uint32_t line) {
    Key& k = keys[key];
    if (!k.role[role] || (k.last[role] != kNil && nodes[k.last[role]].line == line)) return;
    const uint32_t node = static_cast<uint32_t>(nodes.size());
    nodes.push_back(Node{line, kNil});
    (k.last[role] == kNil ? k.first[role] : nodes[k.last[role]].next) = node;
    k.last[role] = node;
  }

  // The first live line holding the key, dropping dead ones from its chain.
  uint32_t FirstLive(uint32_t key, int role) {
    Key& k = keys[key];
    uint32_t& node = k.first[role];
    while (node != kNil && !alive[nodes[node].line]) node = nodes[node].next;
    if (node == kNil) k.last[role] = kNil;
    return node == kNil ? kNil : nodes[node].line;
  }

  // A new line; `own` is the field whose name starts it, or kNone for a
  // line that a value with LF in it goes on to.
  void AddLine(uint32_t at, uint32_t size, size_t own) {
    const uint32_t id = static_cast<uint32_t>(lines.size());
    lines.push_back(Line{at, size});
    alive.push_back(true);
    const std::string_view line = std::string_view(list).substr(at, size);
    size_t known = kNone;  // the ending whose keys are already known
    if (own != kNone) {
      Chain(field_keys[own][0], 0, id);
      Chain(field_keys[own][1], 1, id);
      known = fields[own].name_size;
    }
    size_t run = 0;
    for (size_t eq; (eq = line.find('=', run)) != kNone; run = eq + 1, known = kNone) {
      uint64_t as_written = 0, lowered = 0, power = 1;
      bool same = true;
      for (size_t n = 1; n <= eq - run && n <= longest; ++n) {
        const unsigned char c = U8(line[eq - n]), l = lower[c];
        as_written += (c + 1u) * power;
        lowered += (l + 1u) * power;
        power *= kRadix;
        same = same && c == l;
        if (n == known || (n < 64 && !(lengths >> n & 1)) || !(starts[c] || starts[l])) continue;
        const std::string_view ending = line.substr(eq - n, n);
        const uint32_t k = Sifted(as_written) ? Lookup<false>(ending, as_written) : kNil;
        if (k != kNil) Chain(k, 0, id);
        if (same) {
          if (k != kNil) Chain(k, 1, id);
        } else if (Sifted(lowered)) {
          if (const uint32_t kl = Lookup<true>(ending, lowered); kl != kNil) Chain(kl, 1, id);
        }
      }
    }
  }

  void Text(std::string& out) const {
    out.clear();
    out.reserve(list.size());
    for (size_t i = 0; i < lines.size(); ++i)
      if (alive[i]) out.append(list, lines[i].at, lines[i].size).push_back('\n');
  }

  // The fields text into `out`, each field replacing the line its name + "="
  // occurs in.
  void Run(std::string& out) {
    AddKeys();
    nodes.reserve(2 * indexed_fields);
    lines.reserve(indexed_fields);
    size_t i = 0;
    for (; i < indexed_fields; ++i) {
      if (FirstLive(field_keys[i][0], 0) != kNil) {
        const uint32_t victim = FirstLive(field_keys[i][1], 1);
        if (victim == kNil) break;  // cannot be: the lowered text holds what the text holds
        alive[victim] = false;
      }
      const Field& f = fields[i];
      for (uint32_t at = f.name_at, lf; at < f.end; at = lf + 1) {
        lf = static_cast<uint32_t>(list.find('\n', at));
        AddLine(at, lf - at, at == f.name_at ? i : kNone);
      }
    }
    Text(out);
    for (; i < fields.size(); ++i) {
      const Field& f = fields[i];
      const std::string_view key = std::string_view(list).substr(f.name_at, f.name_size + 1);
      if (out.find(key) != kNone) out = DeleteLineWith(out, key);
      out.append(list, f.name_at, f.end - f.name_at);
    }
  }
};

}  // namespace

void ReadHtmlForm(std::string_view page, std::string& action, bool replace, std::string& fields) {
  fields.clear();
  const AnyCase form_start("<form"), form_end("</form"), input("<input"), action_attr("action="),
      name_attr("name="), value_attr("value=");

  const size_t start = form_start.Find(page, 0);
  if (start == kNone) return;
  const size_t end = form_end.Find(page, start);
  const std::string_view form = page.substr(start, end == kNone ? kNone : end - start);

  std::string store;
  action.clear();
  if (const size_t a = action_attr.Find(form, 0); a != kNone) action = Lowered(ValueReader().Read(form, a + 7), store);

  // Every named input as name=value LF, before any replacing.
  std::string list;
  std::vector<Field> named;
  ValueReader names, values;
  ForwardSearch next_name, next_value, next_close;
  for (size_t at = 0; (at = input.Find(form, at)) != kNone;) {
    at += 6;
    std::string_view name, value;
    // Not limited to this tag: a nameless input takes the next name there is.
    if (const size_t n = next_name.At(at, [&](size_t from) { return name_attr.Find(form, from); }); n != kNone)
      name = names.Read(form, n + 5);
    if (name.empty()) continue;
    const size_t v = next_value.At(at, [&](size_t from) { return value_attr.Find(form, from); });
    const size_t g = next_close.At(at, [&](size_t from) { return form.find('>', from); });
    if (v != kNone && g != kNone && v < g) value = values.Read(form, v + 6);
    const size_t name_at = list.size();
    list += Lowered(name, store);
    list += '=';
    list += Lowered(value, store);
    list += '\n';
    named.push_back(Field{static_cast<uint32_t>(name_at), static_cast<uint32_t>(name.size()),
                          static_cast<uint32_t>(list.size())});
  }
  if (replace && !named.empty())
    Replacer(list, named).Run(fields);
  else
    fields.swap(list);
  // Trimmed where it stands, so that its room is kept.
  const std::string_view kept = TrimControls(fields);
  const size_t head = static_cast<size_t>(kept.data() - fields.data());
  fields.resize(head + kept.size());
  fields.erase(0, head);
}

}  // namespace utils
