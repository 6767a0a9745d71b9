/*
 * Turns a sound file into stereo samples at the caller's rate, or into a reason why that failed.
 * LoadSoundFile reads the whole file into memory, checks the RIFF chunks there, and then lets
 * libsndfile decode the same bytes through the Memory callbacks. Decoded chunks go through
 * AppendStereo one by one, and the joined result goes once through Resample. The chunk check has
 * to stay ahead of sf_open_virtual, because libsndfile already parses the header chunks while
 * opening.
 */
#include "platform/sound/SoundFile.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// An alert sound is a second or two; anything far bigger is not one, and
// refusing it early bounds memory and decoding time.
constexpr off_t kMaxFileBytes = 4 * 1024 * 1024;
constexpr int kMaxSeconds = 5;
constexpr int kMaxChannels = 32;
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 192000;
constexpr sf_count_t kChunkFrames = 4096;

SoundFileResult Failure(std::string reason) {
  return {std::nullopt, std::move(reason)};
}

// Closes the descriptor on every return path of ReadWholeFile. Copying is deleted because two
// owners would close the same number twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads the whole file; returns the reason when it cannot. Non-blocking
// open, so a FIFO in a theme folder cannot hang us.
std::string ReadWholeFile(const std::filesystem::path& path, std::vector<char>& bytes) {
  const FileDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) return std::string("cannot open: ") + std::strerror(errno);
  struct stat status {};
  // Asks about the open descriptor, not the path, so the type and size belong to the very file
  // that is read below, even if the path is replaced meanwhile.
  if (fstat(file.get(), &status) != 0) return std::string("cannot stat: ") + std::strerror(errno);
  if (!S_ISREG(status.st_mode)) return "not a regular file";
  if (status.st_size == 0) return "empty file";
  if (status.st_size > kMaxFileBytes) return "larger than 4 MB";
  bytes.resize(static_cast<std::size_t>(status.st_size));
  std::size_t done = 0;
  // One read may deliver less than asked, so the loop goes on until the size taken from fstat is
  // filled. Bytes added to the file after that are not read.
  while (done < bytes.size()) {
    const ssize_t got = read(file.get(), bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::string("cannot read: ") + std::strerror(errno);
    if (got == 0) return "file shrank while reading";
    done += static_cast<std::size_t>(got);
  }
  return {};
}

// libsndfile reads the bytes already in memory.
struct MemoryFile {
  const std::vector<char>& bytes;
  sf_count_t position = 0;

  sf_count_t Size() const { return static_cast<sf_count_t>(bytes.size()); }
};

MemoryFile& Memory(void* user) {
  return *static_cast<MemoryFile*>(user);
}

sf_count_t MemoryLength(void* user) {
  return Memory(user).Size();
}

sf_count_t MemorySeek(sf_count_t offset, int whence, void* user) {
  MemoryFile& memory = Memory(user);
  sf_count_t base = 0;
  if (whence == SEEK_CUR) base = memory.position;
  if (whence == SEEK_END) base = memory.Size();
  // Refuses a target before the start and leaves the position as it was. A target past the end is
  // accepted; MemoryRead then finds nothing available there.
  if (offset < -base) return -1;
  memory.position = base + offset;
  return memory.position;
}

sf_count_t MemoryRead(void* destination, sf_count_t count, void* user) {
  MemoryFile& memory = Memory(user);
  // The position may lie past the end after a seek; without the floor at 0 the clamp below would
  // get an upper bound under its lower one.
  const sf_count_t available = std::max<sf_count_t>(0, memory.Size() - memory.position);
  const sf_count_t n = std::clamp<sf_count_t>(count, 0, available);
  if (n > 0) std::memcpy(destination, memory.bytes.data() + memory.position, std::size_t(n));
  memory.position += n;
  return n;
}

sf_count_t MemoryWrite(const void*, sf_count_t, void*) {
  return 0;
}

sf_count_t MemoryTell(void* user) {
  return Memory(user).position;
}

struct SndfileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};

// Non-finite or out-of-range float samples would blow up the mix.
float Sanitize(float sample) {
  return std::isfinite(sample) ? std::clamp(sample, -1.0f, 1.0f) : 0;
}

// Appends `frames` frames of `channels` channels as stereo.
void AppendStereo(const float* in, sf_count_t frames, int channels, std::vector<float>& out) {
  for (sf_count_t i = 0; i < frames; ++i) {
    const float* frame = in + i * channels;
    if (channels == 2) {
      out.push_back(Sanitize(frame[0]));
      out.push_back(Sanitize(frame[1]));
      continue;
    }
    // Each channel is sanitized before the sum, so one bad sample cannot spoil the average, and
    // the average stays within -1 to 1. Six channels with 0.6 on one and silence on the rest give
    // 0.1 on both sides. Mono divides by 1 and is simply doubled.
    float sum = 0;
    for (int c = 0; c < channels; ++c) sum += Sanitize(frame[c]);
    const float mono = sum / static_cast<float>(channels);
    out.push_back(mono);
    out.push_back(mono);
  }
}

// Linear interpolation; the length scales with the rate, rounded.
std::vector<float> Resample(std::vector<float> in, int inRate, int outRate) {
  if (inRate == outRate) return in;
  const std::int64_t inFrames = static_cast<std::int64_t>(in.size() / 2);
  // Adding half the input rate rounds to the nearest frame: 441 frames from 44100 to 48000 give
  // (21168000 + 22050) / 44100 = 480. No input gives 0 frames, so the loop never runs with an
  // index of -1.
  const std::int64_t outFrames = (inFrames * outRate + inRate / 2) / inRate;
  std::vector<float> out(static_cast<std::size_t>(outFrames * 2));
  const double step = static_cast<double>(inRate) / outRate;
  for (std::int64_t i = 0; i < outFrames; ++i) {
    const double position = static_cast<double>(i) * step;
    const std::int64_t index = std::min(static_cast<std::int64_t>(position), inFrames - 1);
    // The last input frame has no successor and is held. In the same example output frame 479
    // falls at 440.08, so both index and next are 440.
    const std::int64_t next = std::min(index + 1, inFrames - 1);
    const auto fraction = static_cast<float>(position - static_cast<double>(index));
    for (std::int64_t c = 0; c < 2; ++c) {
      const float a = in[std::size_t(index * 2 + c)];
      const float b = in[std::size_t(next * 2 + c)];
      out[std::size_t(i * 2 + c)] = a + (b - a) * fraction;
    }
  }
  return out;
}

// libsndfile 1.2.0 spins for minutes on a WAV file that ends inside a LIST
// chunk. A chunk other than the samples that runs past the end of the file
// is corrupt; only the data chunk may be cut short (an unfinished recording).
std::string CheckRiffChunks(const std::vector<char>& bytes) {
  // Plain char may be signed; without the cast a byte of 0x80 or more would turn negative and
  // spoil the size put together below.
  const auto at = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return {};
  std::uint64_t chunk = 12;
  while (chunk + 8 <= bytes.size()) {
    const std::uint64_t size = at(chunk + 4) | at(chunk + 5) << 8 | at(chunk + 6) << 16 |
                               static_cast<std::uint64_t>(at(chunk + 7)) << 24;
    const bool samples = std::memcmp(bytes.data() + chunk, "data", 4) == 0;
    if (chunk + 8 + size > bytes.size()) {
      if (samples) return {};
      return "corrupt: a chunk runs past the end of the file";
    }
    // Chunks are padded to an even length and the size field leaves the pad byte out: a size of 5
    // moves on by 8 + 5 + 1 = 14 bytes.
    chunk += 8 + size + (size & 1);
  }
  return {};
}

}  // namespace

SoundFileResult LoadSoundFile(const std::filesystem::path& path, int outputRate) {
  if (outputRate <= 0) return Failure("invalid output rate");
  std::vector<char> bytes;
  if (std::string error = ReadWholeFile(path, bytes); !error.empty()) return Failure(error);

  if (std::string error = CheckRiffChunks(bytes); !error.empty()) return Failure(error);
  MemoryFile memory{bytes};
  // The callbacks are matched by position: length, seek, read, write, tell. The file is opened for
  // reading, so MemoryWrite only fills its slot.
  SF_VIRTUAL_IO io{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
  SF_INFO info{};
  // Declared after memory and io, so it is destroyed first and sf_close still finds both alive.
  const std::unique_ptr<SNDFILE, SndfileCloser> file(
      sf_open_virtual(&io, SFM_READ, &info, &memory));
  if (!file) return Failure(std::string("cannot decode: ") + sf_strerror(nullptr));
  if (info.channels < 1 || info.channels > kMaxChannels) {
    return Failure("unsupported channel count " + std::to_string(info.channels));
  }
  if (info.samplerate < kMinRate || info.samplerate > kMaxRate) {
    return Failure("unsupported sample rate " + std::to_string(info.samplerate));
  }

  // The declared length is not trusted: decode in chunks and stop at the cap.
  const std::int64_t maxFrames = std::int64_t{info.samplerate} * kMaxSeconds;
  // sf_readf_float counts frames, not samples, so the buffer needs room for every channel of each
  // frame.
  std::vector<float> chunk(static_cast<std::size_t>(kChunkFrames * info.channels));
  std::vector<float> stereo;
  for (;;) {
    const sf_count_t got = sf_readf_float(file.get(), chunk.data(), kChunkFrames);
    if (got <= 0) break;
    // Tested before appending, so the buffer never grows past the cap. At 44100 that is 220500
    // frames; a sound of exactly five seconds still passes.
    if (static_cast<std::int64_t>(stereo.size() / 2) + got > maxFrames) {
      return Failure("longer than " + std::to_string(kMaxSeconds) + " s");
    }
    AppendStereo(chunk.data(), got, info.channels, stereo);
  }
  // A read that returns nothing means either the end or a decoding error; only the error state
  // tells them apart.
  if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
    return Failure(std::string("cannot decode: ") + sf_strerror(file.get()));
  }
  StereoSound sound{outputRate, Resample(std::move(stereo), info.samplerate, outputRate)};
  // Tested after resampling, since a tiny input can round to nothing: one frame at 192000 becomes
  // (48000 + 96000) / 192000 = 0 frames at 48000.
  if (sound.Frames() == 0) return Failure("no audio in the file");
  return {std::move(sound), {}};
}
