// How long ConvertCodePage takes for 64 KiB of console text, beside a plain
// memcpy of the same buffer; prints the ratio of the two.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "ratio_reporter.h"
#include "text/code_page.h"

namespace {

constexpr std::size_t kTextSize = 64 * 1024;

// Every byte value but zero (which would end the text), over and over.
std::string ConsoleText() {
  std::string text(kTextSize, ' ');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(1 + i % 255);
  return text;
}

void BM_ConvertCodePage(benchmark::State& state) {
  const std::string text = ConsoleText();
  for (auto _ : state) {
    std::string converted = velqo::ConvertCodePage(text, velqo::CP1251);
    benchmark::DoNotOptimize(converted.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTextSize));
}
BENCHMARK(BM_ConvertCodePage);

void BM_Memcpy(benchmark::State& state) {
  const std::string text = ConsoleText();
  std::string copy(kTextSize, '\0');
  for (auto _ : state) {
    std::memcpy(copy.data(), text.data(), kTextSize);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTextSize));
}
BENCHMARK(BM_Memcpy);

}  // namespace

int main(int argc, char** argv) {
  return velqo::bench::RunAndPrintRatio(argc, argv, "ConvertCodePage of 64 KiB / memcpy of 64 KiB",
                                        "BM_ConvertCodePage", "BM_Memcpy");
}
