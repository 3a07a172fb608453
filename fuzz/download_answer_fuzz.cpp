// Any download answer judged against any partial file: the rules that
// decide whether an answer is taken, asked for again from zero, or refused.
// The input is "key: value" lines (the answer's status, Content-Length,
// Content-Range, ETag, Last-Modified, Location; the partial file's size,
// recorded total and validator). Whatever comes, a taken body starts at
// zero or exactly where the bytes on disk end, never past its own total,
// under a validator fit for a request header; bytes on disk are never
// joined to a body of another file; and a range answered by a whole file
// of another length is taken only when a validator says the file changed.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "download_transfer.h"

namespace {

using plghost::AnswerFacts;
using plghost::Judgement;
using plghost::ResumePoint;

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

template <class T>
T Number(std::string_view text, T fallback) {
  T value = fallback;
  if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc()) return fallback;
  return value;
}

bool Clean(const std::string& text) {
  if (text.size() > 256) return false;
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

// "bytes FIRST-LAST/TOTAL", digits only, as the rules read it.
bool Range(std::string_view text, uint64_t& first, uint64_t& last, uint64_t& total) {
  if (!text.starts_with("bytes ")) return false;
  text.remove_prefix(6);
  const size_t dash = text.find('-'), slash = text.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) return false;
  const auto digits = [](std::string_view part, uint64_t& value) {
    if (part.empty() || part.size() > 19 || part.find_first_not_of("0123456789") != std::string_view::npos)
      return false;
    if (part.size() > 1 && part[0] == '0') return false;
    return std::from_chars(part.data(), part.data() + part.size(), value).ec == std::errc();
  };
  return digits(text.substr(0, dash), first) && digits(text.substr(dash + 1, slash - dash - 1), last) &&
         digits(text.substr(slash + 1), total);
}

// The validator recorded with the bytes on disk, against what the answer says.
bool NamedOtherwise(const AnswerFacts& a, const ResumePoint& from) {
  if (from.validator.empty()) return false;
  const std::string& now = from.validator.front() == '"' ? a.etag : a.last_modified;
  return !now.empty() && now != from.validator;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  AnswerFacts answer;
  ResumePoint from;
  for (size_t start = 0; start < input.size();) {
    const size_t lf = input.find('\n', start);
    const std::string_view line = input.substr(start, (lf == std::string_view::npos ? input.size() : lf) - start);
    start = lf == std::string_view::npos ? input.size() : lf + 1;
    const size_t colon = line.find(": ");
    if (colon == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, colon), value = line.substr(colon + 2);
    if (key == "status") answer.status = Number<long>(value, 0);
    else if (key == "content-length") answer.content_length = Number<int64_t>(value, -1);
    else if (key == "content-range") answer.content_range = value;
    else if (key == "etag") answer.etag = value;
    else if (key == "last-modified") answer.last_modified = value;
    else if (key == "location") answer.has_location = value == "yes";
    else if (key == "offset") from.offset = Number<uint64_t>(value, 0);
    else if (key == "total") from.total = Number<int64_t>(value, -1);
    else if (key == "validator") from.validator = plghost::CleanValidator(value);
  }
  // As the answer's facts come from libcurl and the sidecar: a length of
  // -1 or more, a recorded total of -1 or more.
  if (answer.content_length < -1) answer.content_length = -1;
  if (from.total < -1) from.total = -1;

  const Judgement j = plghost::JudgeAnswer(answer, from);
  const Judgement again = plghost::JudgeAnswer(answer, from);
  Require(j.kind == again.kind && j.reason == again.reason && j.transient == again.transient);
  const bool ranged = from.offset > 0;
  const bool success = answer.status >= 200 && answer.status <= 299;

  const std::string offered = plghost::ValidatorOf(answer.etag, answer.last_modified);
  Require(Clean(offered));
  Require(offered.empty() || offered == plghost::CleanValidator(answer.last_modified) ||
          (offered.front() == '"' && offered.back() == '"' && offered.size() >= 2));

  switch (j.kind) {
    case Judgement::Kind::Take: {
      Require(success && j.reason.empty() && !j.transient);
      Require(Clean(j.start.validator));
      if (answer.status != 206) {
        Require(j.start.offset == 0 && j.start.total == answer.content_length && j.start.validator == offered);
        // A whole file for the range: of the recorded length, or of a file
        // that a validator says changed.
        if (ranged && from.total >= 0) Require(answer.content_length == from.total || NamedOtherwise(answer, from));
        break;
      }
      // A part: exactly where the bytes on disk end, of the same file.
      uint64_t first = 0, last = 0, total = 0;
      Require(ranged && Range(answer.content_range, first, last, total));
      Require(first == from.offset && first <= last && last < total);
      Require(j.start.offset == from.offset && j.start.total >= 0 && static_cast<uint64_t>(j.start.total) == total);
      Require(j.start.offset < static_cast<uint64_t>(j.start.total));
      Require(from.total < 0 || from.total == j.start.total);
      Require(answer.content_length < 0 || static_cast<uint64_t>(answer.content_length) == last - first + 1);
      Require(!NamedOtherwise(answer, from));
      Require(j.start.validator == (from.validator.empty() ? offered : from.validator));
      break;
    }
    case Judgement::Kind::Restart:
      // Only an answer to a range: the bytes on disk are kept until then.
      Require(ranged && j.reason.empty() && (answer.status == 206 || answer.status == 416));
      break;
    case Judgement::Kind::Fail:
      Require(!j.reason.empty());
      for (const char c : j.reason) Require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
      // Asking again helps only the whole file of a wrong length for a range.
      if (j.transient) Require(ranged && success && answer.status != 206 && from.total >= 0);
      if (answer.status == 206 && ranged) Require(false);  // a part for a range is taken or restarted
      break;
  }
  if (!success && !(ranged && answer.status == 416)) Require(j.kind == Judgement::Kind::Fail);
  return 0;
}
