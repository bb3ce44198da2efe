// Time the audio probe takes per clip format, on 30-second clips made with ffmpeg.
#include "core/probe.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Each benchmark gets its clip by extension from a temporary directory shared by the whole
// process, then times repeated probes of that one file. Failing to make the directory or the clip
// aborts the run.
std::string clip_path(const std::string& extension) {
  static const std::filesystem::path dir = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "trevalo-probe-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real directory name.
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::abort();
    }
    return std::filesystem::path(pattern);
  }();
  const auto path = dir / ("clip." + extension);
  // The library may call a benchmark function several times while settling its iteration count;
  // only the first call encodes.
  if (!std::filesystem::exists(path)) {
    // ffmpeg picks the container and codec from the extension, so one command serves every format.
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=30 -ar 44100 -ac 2 '" +
        path.string() + "'";
    if (std::system(command.c_str()) != 0) {
      std::abort();
    }
  }
  return path.string();
}

void probe(benchmark::State& state, const std::string& extension) {
  // Outside the loop, so that encoding is not timed.
  const auto path = clip_path(extension);
  for (auto _ : state) {
    benchmark::DoNotOptimize(trevalo::probe_audio_duration(path));
  }
}

BENCHMARK_CAPTURE(probe, wav, std::string("wav"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(probe, mp3, std::string("mp3"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(probe, ogg, std::string("ogg"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(probe, flac, std::string("flac"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(probe, m4a, std::string("m4a"))->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
