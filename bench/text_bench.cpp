// Throughput of the page searches on a 1 MiB page shaped like a service's file
// list, each beside the glibc routine that is its fair floor. After the runs
// the ratios (ours / floor) are printed with the goal of each.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "text.h"

namespace {

constexpr size_t kPageSize = 1 << 20;
constexpr utils::Pos kBeyondEnd = 2147483647;
constexpr std::string_view kVipMarker = "download_vip.gif";
constexpr std::string_view kForm = "<form";
// Patterns the page does not hold, written in lower case as the callers write
// theirs: a tag, whose first byte "<" is the most frequent one of any page, and
// an attribute name, whose first byte is rare.
constexpr std::string_view kAbsentTag = "<iframe";
constexpr std::string_view kAbsentAttribute = "value=";

// A file-list page in windows-1251: markup with attributes, Russian text, one
// search form near the start and the premium button near the end.
std::string MakePage() {
  // File names «Отчет», «Файлы», «Музыка»; the page title «Файлы», the button
  // «Найти»; in the rows the link title «Скачать файл», the unit «МБ», the note
  // «Внимание: файлы хранятся 30 дней.» and the banner text «реклама».
  static const char* const kNames[] = {"\xCE\xF2\xF7\xE5\xF2", "report_2009", "\xD4\xE0\xE9\xEB\xFB",
                                       "photo_album", "\xCC\xF3\xE7\xFB\xEA\xE0", "setup"};
  std::string page =
      "<!DOCTYPE html>\n<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
      "charset=windows-1251\">\n<title>\xD4\xE0\xE9\xEB\xFB</title>\n"
      "<link rel=\"stylesheet\" type=\"text/css\" href=\"/static/main.css\"></head>\n<body>\n"
      "<div id=\"top\"><form action=\"/search\" method=\"get\"><input type=\"text\" name=\"q\">"
      "<button type=\"submit\">\xCD\xE0\xE9\xF2\xE8</button></form></div>\n<table class=\"files\">\n";
  const std::string tail =
      "</table>\n<div class=\"dl\"><a href=\"http://dl12.example.ru/f/8f3a/setup.zip\">"
      "<img src=\"/static/download_vip.gif\" alt=\"\"></a></div>\n</body></html>\n";
  uint32_t seed = 2009;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  std::string row;
  for (unsigned i = 0;; ++i) {
    const unsigned id = 100000 + next() % 900000;
    const char* name = kNames[next() % 6];
    row = "<tr class=\"r" + std::to_string(i % 2) + "\"><td class=\"name\"><a href=\"/file/" +
          std::to_string(id) + "/" + name + ".zip\" title=\"\xD1\xEA\xE0\xF7\xE0\xF2\xFC \xF4\xE0\xE9\xEB\">" +
          name + ".zip</a></td><td class=\"size\">" + std::to_string(next() % 700) + "." +
          std::to_string(next() % 10) + " \xCC\xC1</td><td class=\"date\">2009-" +
          std::to_string(1 + next() % 12) + "-" + std::to_string(1 + next() % 28) + "</td></tr>\n";
    if (i % 9 == 4)
      row += "<tr><td colspan=\"3\"><p class=\"note\">\xC2\xED\xE8\xEC\xE0\xED\xE8\xE5: "
             "\xF4\xE0\xE9\xEB\xFB \xF5\xF0\xE0\xED\xFF\xF2\xF1\xFF 30 \xE4\xED\xE5\xE9.</p></td></tr>\n";
    if (i % 25 == 12)
      row += "<tr><td colspan=\"3\"><div class=\"ad\"><img src=\"/i/banner" + std::to_string(i % 7) +
             ".png\" width=\"468\" height=\"60\" alt=\"\xF0\xE5\xEA\xEB\xE0\xEC\xE0\"></div></td></tr>\n";
    if (page.size() + row.size() + tail.size() > kPageSize) break;
    page += row;
  }
  page.append(kPageSize - tail.size() - page.size(), ' ');
  page += tail;
  return page;
}

const std::string& Page() {
  static const std::string page = [] {
    std::string p = MakePage();
    // Each search must scan the page as intended.
    const bool shaped = p.size() == kPageSize && utils::CountOccurrences(kForm, p, 0, kBeyondEnd) == 1 &&
                        utils::Find(kForm, p) < 1024 && utils::Find(kVipMarker, p) > utils::Pos(kPageSize - 1024) &&
                        utils::ReplaceNoCase(p, kAbsentTag, "x") == p &&
                        utils::ReplaceNoCase(p, kAbsentAttribute, "x") == p;
    if (!shaped) {
      std::fprintf(stderr, "benchmark page is not shaped as intended\n");
      std::abort();
    }
    return p;
  }();
  return page;
}

void SetPageBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Page().size()));
}

// --- PosFrom: the premium button near the end -----------------------------

void BM_PosFrom(benchmark::State& state) {
  const std::string& page = Page();
  for (auto _ : state) benchmark::DoNotOptimize(utils::PosFrom(kVipMarker, page, 1));
  SetPageBytes(state);
}

void BM_PosFrom_memmem(benchmark::State& state) {
  const std::string& page = Page();
  for (auto _ : state)
    benchmark::DoNotOptimize(memmem(page.data(), page.size(), kVipMarker.data(), kVipMarker.size()));
  SetPageBytes(state);
}

// --- BackPos: the only form, near the start, searched from the end ---------

void BM_BackPos(benchmark::State& state) {
  const std::string& page = Page();
  for (auto _ : state) benchmark::DoNotOptimize(utils::BackPos(kForm, page, kBeyondEnd));
  SetPageBytes(state);
}

// glibc has no backward memmem: the floor is a forward search of the same
// pattern over the same bytes, behind the form.
void BM_BackPos_memmem(benchmark::State& state) {
  const std::string& page = Page();
  const size_t behind = static_cast<size_t>(utils::Find(kForm, page));
  for (auto _ : state)
    benchmark::DoNotOptimize(memmem(page.data() + behind, page.size() - behind, kForm.data(), kForm.size()));
  SetPageBytes(state);
}

// --- CountOccurrences: the lines of the page -------------------------------

void BM_CountOccurrences(benchmark::State& state) {
  const std::string& page = Page();
  for (auto _ : state) benchmark::DoNotOptimize(utils::CountOccurrences("\n", page, 0, kBeyondEnd));
  SetPageBytes(state);
}

void BM_CountOccurrences_memchr(benchmark::State& state) {
  const std::string& page = Page();
  for (auto _ : state) {
    size_t count = 0;
    const char* at = page.data();
    const char* const end = at + page.size();
    while ((at = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)))) != nullptr) {
      ++count;
      ++at;
    }
    benchmark::DoNotOptimize(count);
  }
  SetPageBytes(state);
}

// --- ReplaceNoCase: patterns the page does not hold ------------------------

void BM_ReplaceNoCase_tag(benchmark::State& state) {
  const std::string& page = Page();
  for (auto _ : state) benchmark::DoNotOptimize(utils::ReplaceNoCase(page, kAbsentTag, kAbsentTag));
  SetPageBytes(state);
}

void BM_ReplaceNoCase_attribute(benchmark::State& state) {
  const std::string& page = Page();
  for (auto _ : state) benchmark::DoNotOptimize(utils::ReplaceNoCase(page, kAbsentAttribute, kAbsentAttribute));
  SetPageBytes(state);
}

void BM_ReplaceNoCase_memcpy(benchmark::State& state) {
  const std::string& page = Page();
  std::vector<char> copy(page.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), page.data(), page.size());
    benchmark::ClobberMemory();
  }
  SetPageBytes(state);
}

BENCHMARK(BM_PosFrom);
BENCHMARK(BM_PosFrom_memmem);
BENCHMARK(BM_BackPos);
BENCHMARK(BM_BackPos_memmem);
BENCHMARK(BM_CountOccurrences);
BENCHMARK(BM_CountOccurrences_memchr);
BENCHMARK(BM_ReplaceNoCase_tag);
BENCHMARK(BM_ReplaceNoCase_attribute);
BENCHMARK(BM_ReplaceNoCase_memcpy);

// Prints as usual and keeps each benchmark's throughput for the ratios: the
// median when the runs are repeated, else the single run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      const auto found = run.counters.find("bytes_per_second");
      if (found == run.counters.end()) continue;
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") median[name] = found->second.value;
      } else {
        single[name] = found->second.value;
      }
    }
  }
  double Throughput(const std::string& name) const {
    if (const auto m = median.find(name); m != median.end()) return m->second;
    const auto s = single.find(name);
    return s == single.end() ? 0 : s->second;
  }

 private:
  std::map<std::string, double> median, single;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Page();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  struct Pair {
    const char* ours;
    const char* floor;
    double goal;
  };
  static const Pair kPairs[] = {
      {"BM_PosFrom", "BM_PosFrom_memmem", 0.5},
      {"BM_BackPos", "BM_BackPos_memmem", 0.25},
      {"BM_CountOccurrences", "BM_CountOccurrences_memchr", 0.25},
      {"BM_ReplaceNoCase_tag", "BM_ReplaceNoCase_memcpy", 0.25},
      {"BM_ReplaceNoCase_attribute", "BM_ReplaceNoCase_memcpy", 0.25},
  };
  std::printf("\n%-26s %10s %11s %7s %6s\n", "routine (MB = 1e6 bytes)", "ours MB/s", "floor MB/s", "ratio",
              "goal");
  for (const auto& p : kPairs) {
    const double ours = reporter.Throughput(p.ours), floor = reporter.Throughput(p.floor);
    if (ours <= 0 || floor <= 0) continue;  // filtered out of this run
    const double ratio = ours / floor;
    std::printf("%-26s %10.0f %11.0f %6.2fx %5.2fx %s\n", p.ours + 3, ours / 1e6, floor / 1e6, ratio, p.goal,
                ratio >= p.goal ? "met" : "MISSED");
  }
  return 0;
}
