// Reading a 10 MiB patch manifest: our typed reader (the patcher's own records) and value tree
// against nlohmann::json's parse of the same text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "json/read.h"
#include "json/value.h"
#include "json/write.h"
#include "patcher/manifest.h"

namespace {

using patcher::HashAlgo;
using patcher::Manifest;
using patcher::ManifestFile;

// ~40,000 entries, pretty-printed as a manifest generator would: about 10 MiB.
const std::string& document() {
  // Built once on first use and shared by all three benchmarks, so generating the text is never
  // timed.
  static const std::string text = [] {
    Manifest m{1, "base", "2026-12-16T03:00:00Z", HashAlgo::Sha256, "https://cdn.vexmoor.example/base/", {}};
    // A fixed seed and a 64-bit linear congruential step make every run produce the same text.
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    auto next = [&] { return state = state * 6364136223846793005u + 1442695040888963407u; };
    constexpr std::string_view hex = "0123456789abcdef";
    for (int i = 0; i < 40000; ++i) {
      ManifestFile f;
      f.path = "data/global/excel/patch_d2/expansion/sounds/ui/folder_" + std::to_string(i % 97) + "/file_" + std::to_string(i) + ".dc6";
      // The top 4 bits pick one of 16 hex digits, so 64 steps give a 64-character hash.
      for (int k = 0; k < 64; ++k) f.hash += hex[next() >> 60];
      // The top 24 bits give sizes from 0 to 16777215.
      f.size = next() >> 40;
      // Every 13th entry skips its hash and every 29th is deprecated, so both flags appear in the
      // text.
      f.ignore_hash = i % 13 == 0;
      f.deprecated = i % 29 == 0;
      m.files.push_back(std::move(f));
    }
    return json::write(m, json::Style::Pretty);
  }();
  return text;
}

void typed_read(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    auto manifest = json::read<Manifest>(text);
    // A failed read marks the run as an error instead of timing a quick failure.
    if (!manifest) state.SkipWithError(json::to_string(manifest.error()).c_str());
    benchmark::DoNotOptimize(manifest);
  }
  // Bytes per iteration times iterations lets the library report throughput.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
  // Reports the input's size in MiB, about 10 for this text.
  state.counters["MiB"] = double(text.size()) / (1 << 20);
}

void value_tree(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    auto value = json::parse(text);
    if (!value) state.SkipWithError(json::to_string(value.error()).c_str());
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

void nlohmann_parse(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    auto value = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

// All three are reported in milliseconds and run for at least one second each.
BENCHMARK(typed_read)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(value_tree)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(nlohmann_parse)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
