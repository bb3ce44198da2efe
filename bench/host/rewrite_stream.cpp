// A native stream that keeps a long queue at the sound server and, when a cue is fired, replaces
// the queued sound from the server's read position: what a mixing engine that can render again
// from an earlier moment could do, measured beside the app by the dropout benchmark. It plays a
// steady 440 Hz tone at a third of full scale; every EVERY_MS it fires a "cue", a 1 kHz burst on
// top of the tone from a few milliseconds after the server's read position, by rewriting what is
// queued from there on (a negative relative seek, then the same length again).
//
// Run: rewrite_stream SECONDS QUEUE_MS [EVERY_MS]   (EVERY_MS: 1000 by default)
// Prints "fire <monotonic ms>" for each cue and "underflow <monotonic ms>" when the server ran
// out. The server is the one libpulse finds (PULSE_SERVER). It runs at normal priority: the
// queue, not a priority, is what carries it through stalls.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <numbers>
#include <pulse/pulseaudio.h>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr double kToneLevel = 0.33;
constexpr double kBurstLevel = 0.6;
constexpr std::int64_t kBurstFrames = kRate / 10;
// How far past the server's read position a cue starts: the rewrite has to reach the server's
// mixing thread before the read position gets there.
constexpr std::int64_t kMarginFrames = kRate * 4 / 1000;

double now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct Player {
  pa_threaded_mainloop* loop = nullptr;
  pa_stream* stream = nullptr;
  std::int64_t written = 0;         // frames, the stream's write position
  std::vector<std::int64_t> bursts; // first frames of the cues fired
  std::vector<std::int16_t> scratch;

  [[nodiscard]] std::int16_t sample(std::int64_t frame) const {
    const double t = static_cast<double>(frame) / kRate;
    double value = kToneLevel * std::sin(2 * std::numbers::pi * 440 * t);
    for (const std::int64_t start : bursts) {
      if (frame >= start && frame < start + kBurstFrames) {
        value += kBurstLevel * std::sin(2 * std::numbers::pi * 1000 * t);
      }
    }
    return static_cast<std::int16_t>(std::lround(value * 32767));
  }

  // Writes frames [from, written) again, then `more` new frames, at the stream's positions.
  void write(std::int64_t from, std::int64_t more) {
    const std::int64_t to = written + more;
    if (to <= from)
      return;
    scratch.resize(static_cast<std::size_t>(to - from));
    for (std::int64_t frame = from; frame < to; ++frame) {
      scratch[static_cast<std::size_t>(frame - from)] = sample(frame);
    }
    const auto back = static_cast<std::int64_t>(sizeof(std::int16_t)) * (from - written);
    pa_stream_write(stream, scratch.data(), scratch.size() * sizeof(std::int16_t), nullptr, back,
                    PA_SEEK_RELATIVE);
    written = to;
  }
};

void on_context_state(pa_context* /*context*/, void* data) {
  pa_threaded_mainloop_signal(static_cast<Player*>(data)->loop, 0);
}

void on_stream_state(pa_stream* /*stream*/, void* data) {
  pa_threaded_mainloop_signal(static_cast<Player*>(data)->loop, 0);
}

void on_writable(pa_stream* /*stream*/, std::size_t bytes, void* data) {
  auto* player = static_cast<Player*>(data);
  player->write(player->written, static_cast<std::int64_t>(bytes / sizeof(std::int16_t)));
}

void on_underflow(pa_stream* /*stream*/, void* /*data*/) {
  std::printf("underflow %.3f\n", now_ms());
}

// The first frame the server has not mixed yet, estimated from its last timing report.
std::int64_t read_position(pa_stream* stream) {
  const pa_timing_info* timing = pa_stream_get_timing_info(stream);
  if (timing == nullptr || timing->read_index_corrupt)
    return 0;
  timeval now{};
  pa_gettimeofday(&now);
  const double since_report_s =
      static_cast<double>(pa_timeval_diff(&now, &timing->timestamp)) / 1e6;
  const auto frames_since =
      timing->playing != 0 ? static_cast<std::int64_t>(since_report_s * kRate) : 0;
  return timing->read_index / static_cast<std::int64_t>(sizeof(std::int16_t)) + frames_since;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: rewrite_stream SECONDS QUEUE_MS [EVERY_MS]\n");
    return 2;
  }
  const double seconds = std::strtod(argv[1], nullptr);
  const double queue_ms = std::strtod(argv[2], nullptr);
  const int every_ms = argc > 3 ? std::atoi(argv[3]) : 1000;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  Player player;
  player.loop = pa_threaded_mainloop_new();
  pa_context* context = pa_context_new(pa_threaded_mainloop_get_api(player.loop), "rewrite_stream");
  pa_context_set_state_callback(context, on_context_state, &player);
  pa_threaded_mainloop_lock(player.loop);
  pa_threaded_mainloop_start(player.loop);
  pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
  while (pa_context_get_state(context) != PA_CONTEXT_READY) {
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
      std::fprintf(stderr, "rewrite_stream: no sound server: %s\n",
                   pa_strerror(pa_context_errno(context)));
      return 1;
    }
    pa_threaded_mainloop_wait(player.loop);
  }
  const pa_sample_spec spec{.format = PA_SAMPLE_S16LE, .rate = kRate, .channels = 1};
  player.stream = pa_stream_new(context, "rewrite_stream", &spec, nullptr);
  pa_stream_set_state_callback(player.stream, on_stream_state, &player);
  pa_stream_set_write_callback(player.stream, on_writable, &player);
  pa_stream_set_underflow_callback(player.stream, on_underflow, &player);
  const auto bytes = [](double ms) {
    return static_cast<std::uint32_t>(sizeof(std::int16_t) * kRate * ms / 1000);
  };
  const pa_buffer_attr attr{.maxlength = static_cast<std::uint32_t>(-1),
                            .tlength = bytes(queue_ms),
                            .prebuf = 0,
                            .minreq = bytes(10),
                            .fragsize = static_cast<std::uint32_t>(-1)};
  const auto flags =
      static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
  pa_stream_connect_playback(player.stream, nullptr, &attr, flags, nullptr, nullptr);
  while (pa_stream_get_state(player.stream) != PA_STREAM_READY) {
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(player.stream))) {
      std::fprintf(stderr, "rewrite_stream: the stream failed: %s\n",
                   pa_strerror(pa_context_errno(context)));
      return 1;
    }
    pa_threaded_mainloop_wait(player.loop);
  }
  pa_threaded_mainloop_unlock(player.loop);

  const auto queue_frames = static_cast<std::int64_t>(kRate * queue_ms / 1000);
  const double end = now_ms() + seconds * 1e3;
  while (now_ms() + every_ms < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(every_ms));
    pa_threaded_mainloop_lock(player.loop);
    // Never further back than the queue: without a timing report yet, the cue is only late.
    const std::int64_t start = std::clamp(read_position(player.stream) + kMarginFrames,
                                          player.written - queue_frames, player.written);
    // A cue that ended before the furthest a rewrite reaches back can sound no more.
    std::erase_if(player.bursts, [&](std::int64_t burst) {
      return burst + kBurstFrames <= player.written - queue_frames;
    });
    player.bursts.push_back(start);
    std::printf("fire %.3f\n", now_ms());
    player.write(start, 0);
    pa_threaded_mainloop_unlock(player.loop);
  }
  pa_threaded_mainloop_lock(player.loop);
  pa_stream_disconnect(player.stream);
  pa_stream_unref(player.stream);
  pa_context_disconnect(context);
  pa_context_unref(context);
  pa_threaded_mainloop_unlock(player.loop);
  pa_threaded_mainloop_stop(player.loop);
  pa_threaded_mainloop_free(player.loop);
  return 0;
}
