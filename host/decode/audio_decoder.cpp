#include "decode/audio_decoder.hpp"

#include "core/clip_limits.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace trevalo {

DecodedAudio::DecodedAudio(int channels, int sample_rate)
    : channels_(channels), sample_rate_(sample_rate) {}

namespace {

// Huge pages are 2 MiB on the machines this runs on.
constexpr std::size_t huge_page = std::size_t{2} << 20;

} // namespace

void DecodedAudio::PieceFree::operator()(float* piece) const {
  std::free(piece); // NOLINT(cppcoreguidelines-no-malloc): the piece came from aligned_alloc
}

// A piece of fresh memory, left unset (every frame is written before it is read), aligned and
// advised for huge pages: a five-minute clip fills 100 MB, and in small pages every first write
// to each 4 KiB costs a fault, several hundred ms in all on a virtual machine.
DecodedAudio::Piece DecodedAudio::new_piece() const {
  const std::size_t bytes = piece_frames * static_cast<std::size_t>(channels_) * sizeof(float);
  const std::size_t size = (bytes + huge_page - 1) / huge_page * huge_page;
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc): aligned memory with no zeroing
  auto* memory = static_cast<float*>(std::aligned_alloc(huge_page, size));
  if (memory == nullptr) {
    throw std::bad_alloc();
  }
  static_cast<void>(::madvise(memory, size, MADV_HUGEPAGE));
  return Piece(memory);
}

void DecodedAudio::append(const float* const* planes, std::size_t count) {
  const auto width = static_cast<std::size_t>(channels_);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t at = frames_ % piece_frames;
    if (at == 0) {
      pieces_.push_back(new_piece());
    }
    const std::size_t take = std::min(count - done, piece_frames - at);
    float* piece = pieces_.back().get();
    for (std::size_t c = 0; c < width; ++c) {
      std::memcpy(piece + c * piece_frames + at, planes[c] + done, take * sizeof(float));
    }
    done += take;
    frames_ += take;
  }
}

void DecodedAudio::keep_first(std::size_t count) {
  if (count >= frames_) {
    return;
  }
  pieces_.resize((count + piece_frames - 1) / piece_frames);
  frames_ = count;
}

void DecodedAudio::move_into(std::span<const std::span<float>> outputs) {
  std::size_t first = 0;
  for (auto& piece : pieces_) {
    const std::size_t count = std::min(piece_frames, frames_ - first);
    for (std::size_t c = 0; c < outputs.size() && c < static_cast<std::size_t>(channels_); ++c) {
      if (outputs[c].size() >= first + count) {
        std::memcpy(outputs[c].data() + first, piece.get() + c * piece_frames,
                    count * sizeof(float));
      }
    }
    first += count;
    piece.reset();
  }
  pieces_.clear();
  frames_ = 0;
}

namespace {

std::string av_error_text(int code) {
  std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
  av_strerror(code, text.data(), text.size());
  return text.data();
}

// The clip as FFmpeg's input: reads and seeks through pread on the descriptor.
struct DescriptorInput {
  int fd;
  std::int64_t size;
  std::int64_t position = 0;
  const std::atomic<bool>* cancelled;
};

int read_input(void* opaque, std::uint8_t* buffer, int size) {
  auto* input = static_cast<DescriptorInput*>(opaque);
  if (input->cancelled->load(std::memory_order_relaxed)) {
    return AVERROR_EXIT;
  }
  for (;;) {
    const ssize_t n = ::pread(input->fd, buffer, static_cast<std::size_t>(size), input->position);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return AVERROR(errno);
    }
    if (n == 0) {
      return AVERROR_EOF;
    }
    input->position += n;
    return static_cast<int>(n);
  }
}

std::int64_t seek_input(void* opaque, std::int64_t offset, int whence) {
  auto* input = static_cast<DescriptorInput*>(opaque);
  switch (whence & ~AVSEEK_FORCE) {
  case AVSEEK_SIZE:
    return input->size;
  case SEEK_SET:
    input->position = offset;
    break;
  case SEEK_CUR:
    input->position += offset;
    break;
  case SEEK_END:
    input->position = input->size + offset;
    break;
  default:
    return AVERROR(EINVAL);
  }
  return input->position;
}

struct FormatCloser {
  void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
struct IoFreer {
  void operator()(AVIOContext* io) const {
    av_freep(static_cast<void*>(&io->buffer));
    avio_context_free(&io);
  }
};
struct CodecFreer {
  void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct ResamplerFreer {
  void operator()(SwrContext* resampler) const { swr_free(&resampler); }
};
struct PacketFreer {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

// The most channels an AudioBuffer may have.
constexpr int max_channels = 32;
// Frames the resampler's output takes at most per call, beside what the input frame needs.
constexpr int output_margin = 256;

// One decode from open to end; every FFmpeg object it makes is let go with it.
class Decoding {
public:
  Decoding(int fd, std::int64_t size, int sample_rate, const std::atomic<bool>& cancelled,
           std::uint64_t max_bytes)
      : input_{fd, size, 0, &cancelled}, sample_rate_(sample_rate), cancelled_(cancelled),
        max_bytes_(max_bytes) {}

  Result<DecodedAudio> run() {
    if (auto error = open(); !error.empty()) {
      return Error{error};
    }
    if (auto error = decode_all(); !error.empty()) {
      return Error{error};
    }
    return std::move(*output_);
  }

private:
  std::string open() {
    constexpr int io_buffer_size = 1 << 16;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(io_buffer_size));
    if (buffer == nullptr) {
      return "out of memory";
    }
    io_.reset(
        avio_alloc_context(buffer, io_buffer_size, 0, &input_, read_input, nullptr, seek_input));
    if (!io_) {
      av_free(buffer);
      return "out of memory";
    }
    AVFormatContext* format = avformat_alloc_context();
    if (format == nullptr) {
      return "out of memory";
    }
    format->pb = io_.get();
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // On failure avformat_open_input frees the context itself.
    if (const int code = avformat_open_input(&format, nullptr, nullptr, nullptr); code < 0) {
      return "not a file the decoder reads: " + av_error_text(code);
    }
    format_.reset(format);
    if (const int code = avformat_find_stream_info(format, nullptr); code < 0) {
      return av_error_text(code);
    }
    const AVCodec* codec = nullptr;
    stream_ = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream_ < 0 || codec == nullptr) {
      return "no audio stream the decoder reads";
    }
    codec_.reset(avcodec_alloc_context3(codec));
    if (!codec_) {
      return "out of memory";
    }
    const AVStream* stream = format->streams[stream_];
    if (const int code = avcodec_parameters_to_context(codec_.get(), stream->codecpar); code < 0) {
      return av_error_text(code);
    }
    codec_->pkt_timebase = stream->time_base;
    // Two clips decode at once on a machine of two cores; one thread each is the share.
    codec_->thread_count = 1;
    if (const int code = avcodec_open2(codec_.get(), codec, nullptr); code < 0) {
      return av_error_text(code);
    }
    return {};
  }

  // The resampler for frames shaped as `frame`: the rate and channels as they come, planar float
  // out at the page's rate.
  std::string start_resampler(const AVFrame& frame) {
    const int channels = frame.ch_layout.nb_channels;
    if (channels < 1 || channels > max_channels) {
      return "the clip has " + std::to_string(channels) + " channels";
    }
    AVChannelLayout layout{};
    if (av_channel_layout_copy(&layout, &frame.ch_layout) < 0) {
      return "out of memory";
    }
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC) {
      av_channel_layout_uninit(&layout);
      av_channel_layout_default(&layout, channels);
    }
    SwrContext* resampler = nullptr;
    const int code = swr_alloc_set_opts2(&resampler, &layout, AV_SAMPLE_FMT_FLTP, sample_rate_,
                                         &layout, static_cast<AVSampleFormat>(frame.format),
                                         frame.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (code < 0 || resampler == nullptr) {
      return "the resampler could not be set up: " + av_error_text(code);
    }
    resampler_.reset(resampler);
    // The SoX resampler at its high-quality setting; FFmpeg's own where it is not built in.
    av_opt_set_int(resampler, "resampler", SWR_ENGINE_SOXR, 0);
    av_opt_set_double(resampler, "precision", 20, 0);
    if (swr_init(resampler) < 0) {
      av_opt_set_int(resampler, "resampler", SWR_ENGINE_SWR, 0);
      av_opt_set_int(resampler, "filter_size", 64, 0);
      if (const int again = swr_init(resampler); again < 0) {
        return "the resampler could not be set up: " + av_error_text(again);
      }
    }
    in_rate_ = frame.sample_rate;
    in_format_ = frame.format;
    in_channels_ = channels;
    output_.emplace(channels, sample_rate_);
    planes_.assign(static_cast<std::size_t>(channels), {});
    return {};
  }

  // Resamples `frame` (null: what the resampler still holds) onto the output.
  std::string convert(const AVFrame* frame) {
    if (frame != nullptr && !resampler_) {
      if (auto error = start_resampler(*frame); !error.empty()) {
        return error;
      }
    } else if (frame != nullptr && (frame->sample_rate != in_rate_ || frame->format != in_format_ ||
                                    frame->ch_layout.nb_channels != in_channels_)) {
      return "the clip changes its sample rate or channels midway";
    }
    if (!resampler_) {
      return {};
    }
    const int in_count = frame != nullptr ? frame->nb_samples : 0;
    const auto room =
        static_cast<int>(swr_get_out_samples(resampler_.get(), in_count)) + output_margin;
    for (auto& plane : planes_) {
      plane.resize(static_cast<std::size_t>(room));
    }
    std::vector<std::uint8_t*> outputs;
    std::vector<const float*> reads;
    for (auto& plane : planes_) {
      outputs.push_back(reinterpret_cast<std::uint8_t*>(plane.data()));
      reads.push_back(plane.data());
    }
    const int made = swr_convert(
        resampler_.get(), outputs.data(), room,
        frame != nullptr ? const_cast<const std::uint8_t**>(frame->extended_data) : nullptr,
        in_count);
    if (made < 0) {
      return av_error_text(made);
    }
    if (too_large(output_->frames() + static_cast<std::size_t>(made), in_channels_)) {
      return decoded_too_large_text(max_bytes_);
    }
    output_->append(reads.data(), static_cast<std::size_t>(made));
    return {};
  }

  // Takes every frame the decoder has ready.
  std::string receive_frames(AVFrame* frame) {
    for (;;) {
      const int code = avcodec_receive_frame(codec_.get(), frame);
      if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) {
        return {};
      }
      if (code < 0) {
        return av_error_text(code);
      }
      auto error = convert(frame);
      av_frame_unref(frame);
      if (!error.empty()) {
        return error;
      }
    }
  }

  // Whether `frames` frames of `channels` channels are more than a decode may make.
  [[nodiscard]] bool too_large(std::size_t frames, int channels) const {
    const auto width = static_cast<std::uint64_t>(channels) * sizeof(float);
    return width > 0 && static_cast<std::uint64_t>(frames) > max_bytes_ / width;
  }

  std::string decode_all() {
    // A clip that declares more than a decode may make is refused before any of it is decoded.
    if (too_large(declared_frames(), codec_->ch_layout.nb_channels)) {
      return decoded_too_large_text(max_bytes_);
    }
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!packet || !frame) {
      return "out of memory";
    }
    for (;;) {
      if (cancelled_.load(std::memory_order_relaxed)) {
        return "the decode was cancelled";
      }
      const int code = av_read_frame(format_.get(), packet.get());
      if (code == AVERROR_EOF) {
        break;
      }
      if (code < 0) {
        return av_error_text(code);
      }
      if (packet->stream_index == stream_) {
        const int sent = avcodec_send_packet(codec_.get(), packet.get());
        av_packet_unref(packet.get());
        // A damaged packet is skipped, as players do; anything else ends the decode.
        if (sent < 0 && sent != AVERROR_INVALIDDATA) {
          return av_error_text(sent);
        }
        if (auto error = receive_frames(frame.get()); !error.empty()) {
          return error;
        }
      } else {
        av_packet_unref(packet.get());
      }
    }
    avcodec_send_packet(codec_.get(), nullptr);
    if (auto error = receive_frames(frame.get()); !error.empty()) {
      return error;
    }
    if (auto error = convert(nullptr); !error.empty()) {
      return error;
    }
    if (!output_) {
      return "the file holds no audio samples";
    }
    drop_padding();
    return {};
  }

  // The frames a container declares for the stream, at the output's rate; 0 if it declares none
  // that can be trusted (a length guessed from the bit rate, say).
  [[nodiscard]] std::size_t declared_frames() const {
    const AVStream* stream = format_->streams[stream_];
    if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0 ||
        format_->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) {
      return 0;
    }
    return static_cast<std::size_t>(
        av_rescale_q(stream->duration, stream->time_base, AVRational{1, sample_rate_}));
  }

  // Encoders fill the last block of some formats (AAC in MP4, for one) with padding that the
  // container's declared length leaves out, and that the decoder hands on. What lies beyond that
  // length is dropped, where it is no more than padding can be: under a second.
  void drop_padding() {
    const std::size_t declared = declared_frames();
    const auto second = static_cast<std::size_t>(sample_rate_);
    if (declared > 0 && output_->frames() > declared && output_->frames() - declared < second) {
      output_->keep_first(declared);
    }
  }

  DescriptorInput input_;
  int sample_rate_;
  const std::atomic<bool>& cancelled_;
  std::uint64_t max_bytes_;
  std::unique_ptr<AVIOContext, IoFreer> io_;
  std::unique_ptr<AVFormatContext, FormatCloser> format_;
  std::unique_ptr<AVCodecContext, CodecFreer> codec_;
  std::unique_ptr<SwrContext, ResamplerFreer> resampler_;
  int stream_ = -1;
  int in_rate_ = 0;
  int in_format_ = -1;
  int in_channels_ = 0;
  std::vector<std::vector<float>> planes_;
  std::optional<DecodedAudio> output_;
};

} // namespace

Result<DecodedAudio> decode_audio(int fd, int sample_rate, const std::atomic<bool>& cancelled,
                                  std::uint64_t max_bytes) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    return Error{"not a regular file"};
  }
  if (sample_rate < 3000 || sample_rate > 768000) {
    return Error{"no sample rate the page plays at: " + std::to_string(sample_rate)};
  }
  try {
    // Quiet: a file the decoder refuses goes to the page's own decoder, which reports it.
    av_log_set_level(AV_LOG_QUIET);
    return Decoding(fd, info.st_size, sample_rate, cancelled, max_bytes).run();
  } catch (const std::bad_alloc&) {
    return Error{"out of memory"};
  }
}

} // namespace trevalo
