// The form reader on pages with 1k, 4k and 16k inputs: how its time grows with
// the form, and how it compares with a real HTML parser walking the same form.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "html_form.h"

#if defined(HAVE_GUMBO)
#include <gumbo.h>
#endif

namespace {

constexpr int kSizes[] = {1000, 4000, 16000};

// A service's download page: header, menu, a form whose inputs sit in a
// table with labels, selects and a few unnamed buttons, then a footer.
std::string MakePage(int inputs) {
  std::string page =
      "<!DOCTYPE html>\n<html><head><meta charset=\"windows-1251\">"
      "<title>File download</title>\n<link rel=\"stylesheet\" href=\"/css/main.css\">\n"
      "<script src=\"/js/site.js\"></script></head>\n<body>\n"
      "<div id=\"top\"><a href=\"/\"><img src=\"/img/logo.png\" alt=\"logo\"></a>\n"
      "<ul class=\"menu\"><li><a href=\"/news\">News</a></li><li><a href=\"/faq\">FAQ</a></li>"
      "<li><a href=\"/premium\">Premium</a></li></ul></div>\n"
      "<div class=\"content\"><h1>Download file</h1>\n"
      "<FORM METHOD=\"post\" ACTION=\"/download.php?mode=premium\" id=\"download_form\">\n"
      "<table class=\"fields\">\n";
  for (int i = 0; i < inputs; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 8) {
      case 0:
        page += "<tr><td colspan=\"2\"><input type=\"hidden\" name=\"token" + n + "\" value=\"a9f3" + n +
                "c0de\"></td></tr>\n";
        break;
      case 1:
        page += "<tr><td><label for=\"f" + n + "\">Field " + n + "</label></td><td><input type=\"text\" id=\"f" +
                n + "\" name=\"field" + n + "\" value=\"value " + n + "\" class=\"inp\" maxlength=\"64\"></td></tr>\n";
        break;
      case 2:
        page += "<tr><td>Option " + n + "</td><td><INPUT TYPE=checkbox NAME=opt" + n +
                " VALUE=on CHECKED></td></tr>\n";
        break;
      case 3:
        page += "<tr><td>Mirror</td><td><select name=\"mirror" + n +
                "\"><option value=\"1\">one</option><option value=\"2\" selected>two</option></select>"
                "<input type=\"hidden\" name=\"m" + n + "\" value='" + n + "'></td></tr>\n";
        break;
      case 4:
        page += "<tr><td></td><td><input type=\"submit\" value=\"Go " + n + "\" class=\"btn\">"
                "<input type=\"hidden\" name=\"step" + n + "\" value=\"" + n + "\"></td></tr>\n";
        break;
      case 5:
        page += "<tr><td>Note</td><td><input type=\"text\" name=\"note" + n + "\" placeholder=\"optional\"></td></tr>\n";
        break;
      case 6:
        page += "<tr><td>Code</td><td><input name=\"code" + n + "\" type=\"password\" value=\"\" size=\"10\"></td></tr>\n";
        break;
      default:
        page += "<tr><td>Speed</td><td><input type=\"radio\" name=\"speed\" value=\"" + n + "\"></td></tr>\n";
        break;
    }
  }
  page +=
      "</table>\n<input type=\"submit\" name=\"go\" value=\"Download\">\n</form>\n</div>\n"
      "<div id=\"footer\"><p>&copy; Service</p><form action=\"/search\"><input name=\"q\"></form></div>\n"
      "</body></html>\n";
  return page;
}

const std::string& Page(int inputs) {
  static std::map<int, std::string> pages;
  auto [it, added] = pages.try_emplace(inputs);
  if (added) it->second = MakePage(inputs);
  return it->second;
}

void BM_ReadHtmlForm(benchmark::State& state) {
  const std::string& page = Page(static_cast<int>(state.range(0)));
  std::string action, fields;
  for (auto _ : state) {
    utils::ReadHtmlForm(page, action, true, fields);
    benchmark::DoNotOptimize(fields.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_ReadHtmlForm)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Repetitions(5)->Unit(benchmark::kMicrosecond);

#if defined(HAVE_GUMBO)

const GumboNode* FirstForm(const GumboNode* node) {
  if (node->type != GUMBO_NODE_ELEMENT) return nullptr;
  if (node->v.element.tag == GUMBO_TAG_FORM) return node;
  const GumboVector& children = node->v.element.children;
  for (unsigned i = 0; i < children.length; ++i)
    if (const GumboNode* f = FirstForm(static_cast<const GumboNode*>(children.data[i]))) return f;
  return nullptr;
}

void CollectInputs(const GumboNode* node, std::string& fields) {
  if (node->type != GUMBO_NODE_ELEMENT) return;
  if (node->v.element.tag == GUMBO_TAG_INPUT) {
    const GumboAttribute* name = gumbo_get_attribute(&node->v.element.attributes, "name");
    const GumboAttribute* value = gumbo_get_attribute(&node->v.element.attributes, "value");
    if (name && *name->value) {
      fields += name->value;
      fields += '=';
      if (value) fields += value->value;
      fields += '\n';
    }
  }
  const GumboVector& children = node->v.element.children;
  for (unsigned i = 0; i < children.length; ++i)
    CollectInputs(static_cast<const GumboNode*>(children.data[i]), fields);
}

// Parse the whole page, find the first form, collect its inputs' name=value.
void BM_Gumbo(benchmark::State& state) {
  const std::string& page = Page(static_cast<int>(state.range(0)));
  std::string action, fields;
  for (auto _ : state) {
    GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
    fields.clear();
    if (const GumboNode* form = FirstForm(out->root)) {
      const GumboAttribute* a = gumbo_get_attribute(&form->v.element.attributes, "action");
      action = a ? a->value : "";
      CollectInputs(form, fields);
    }
    benchmark::DoNotOptimize(fields.data());
    gumbo_destroy_output(&kGumboDefaultOptions, out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_Gumbo)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Repetitions(5)->Unit(benchmark::kMicrosecond);

#endif

// The console report, keeping for the ratios each benchmark's best CPU time
// per iteration over its repetitions: CPU time and the best of five, so that
// other work on the machine skews the ratios as little as it can.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      const double seconds = run.cpu_accumulated_time / static_cast<double>(run.iterations);
      auto [it, added] = seconds_.try_emplace(run.run_name.function_name + "/" + run.run_name.args, seconds);
      if (!added && seconds < it->second) it->second = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Seconds(const std::string& name, int inputs) const {
    const auto it = seconds_.find(name + "/" + std::to_string(inputs));
    return it == seconds_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double small = reporter.Seconds("BM_ReadHtmlForm", kSizes[0]);
  const double large = reporter.Seconds("BM_ReadHtmlForm", kSizes[2]);
  if (small > 0 && large > 0)
    std::printf("scaling: time(%d inputs) / time(%d inputs) = %.1f (goal <= 20)\n", kSizes[2], kSizes[0],
                large / small);
  for (int inputs : kSizes) {
    const double ours = reporter.Seconds("BM_ReadHtmlForm", inputs);
    const double gumbo = reporter.Seconds("BM_Gumbo", inputs);
    if (ours > 0 && gumbo > 0)
      std::printf("gumbo / reader at %d inputs (%zu bytes) = %.1f (goal >= 10)\n", inputs, Page(inputs).size(),
                  gumbo / ours);
  }
  return 0;
}
