/*
 * Writes small sound files into a temporary folder and checks what LoadSoundFile makes of them:
 * interleaved stereo floats at the output rate, or no sound and a reason. Well-formed files are
 * written by libsndfile. Broken or lying ones are put together byte by byte, so that each header
 * field can be set wrong on its own.
 */
#include "platform/sound/SoundFile.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "TempFolder.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 48000;

// Writes interleaved samples with libsndfile.
void WriteSound(const fs::path& path, int format, int rate, int channels,
                const std::vector<float>& samples) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  // A failed ASSERT returns from this helper only, not from the calling test, and needs the helper
  // to return void.
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  // libsndfile counts frames here, one sample for each channel: four stereo samples are two
  // frames.
  const auto frames = static_cast<sf_count_t>(samples.size()) / channels;
  EXPECT_EQ(sf_writef_float(file, samples.data(), frames), frames);
  sf_close(file);
}

std::vector<float> Sine(double frequency, int rate, int frames, int channels) {
  std::vector<float> samples;
  for (int i = 0; i < frames; ++i) {
    const double value = 0.5 * std::sin(2 * std::numbers::pi * frequency * i / rate);
    for (int c = 0; c < channels; ++c) samples.push_back(static_cast<float>(value));
  }
  return samples;
}

// A canonical 44-byte WAV header (16-bit PCM) followed by `data`.
std::string WavBytes(int channels, int rate, std::uint32_t dataBytes, const std::string& data) {
  std::string bytes;
  const auto u32 = [&](std::uint32_t v) {
    // Lowest byte first, as RIFF wants, whatever the machine's own byte order: 8000 is 0x1f40 and
    // goes out as 40 1f 00 00.
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  const auto u16 = [&](std::uint32_t v) {
    for (int i = 0; i < 2; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  const auto blockAlign = static_cast<std::uint32_t>(channels * 2);
  bytes += "RIFF";
  // The RIFF size leaves out its own 8-byte start: 44 - 8 = 36, plus the data.
  u32(36 + dataBytes);
  bytes += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(static_cast<std::uint32_t>(channels));
  u32(static_cast<std::uint32_t>(rate));
  u32(static_cast<std::uint32_t>(rate) * blockAlign);
  u16(blockAlign);
  u16(16);
  bytes += "data";
  u32(dataBytes);
  return bytes + data;
}

TEST(SoundFileTest, ResamplesToTheOutputRateAndDoublesMono) {
  TempFolder temp;
  const auto path = temp.path() / "bell.wav";
  WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, Sine(441, 22050, 22050, 1));

  const SoundFileResult result = LoadSoundFile(path, kRate);
  ASSERT_TRUE(result.sound) << result.error;
  const StereoSound& sound = *result.sound;
  EXPECT_EQ(sound.rate, kRate);
  // One second in, one second out: 22050 frames become 48000.
  EXPECT_EQ(sound.Frames(), kRate);
  double worst = 0;
  for (std::int64_t i = 0; i < sound.Frames(); ++i) {
    const float left = sound.samples[std::size_t(i * 2)];
    EXPECT_EQ(left, sound.samples[std::size_t(i * 2 + 1)]);
    // The last input frame, 22049, falls at output frame 22049 * 48000 / 22050, about 47997.8.
    // Frames 47998 and 47999 lie beyond it and have no next sample to lean on.
    if (i + 3 > sound.Frames()) break;  // the last input frame is held, not interpolated
    const double expected = 0.5 * std::sin(2 * std::numbers::pi * 441.0 * double(i) / kRate);
    worst = std::max(worst, std::fabs(left - expected));
  }
  // Linear interpolation of a 441 Hz tone sampled at 22050 Hz.
  EXPECT_LT(worst, 0.01);
}

TEST(SoundFileTest, LengthScalesWithTheRate) {
  struct Case {
    int rate;
    int frames;
    std::int64_t expected;
  };
  // The expected length is frames * 48000 / rate, with the fractions here going up to the next
  // whole frame. A single frame at 8000 Hz becomes 6, although it has no neighbour to interpolate
  // with.
  const Case cases[] = {{48000, 1000, 1000}, {44100, 44100, 48000}, {96000, 9600, 4800},
                        {8000, 1, 6},        {44100, 100, 109},  // 108.8 frames
                        {22050, 1000, 2177}};                    // 2176.9 frames
  TempFolder temp;
  for (const Case& c : cases) {
    const auto path = temp.path() / (std::to_string(c.rate) + ".wav");
    WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, c.rate, 1,
               std::vector<float>(std::size_t(c.frames), 0.25f));
    const SoundFileResult result = LoadSoundFile(path, kRate);
    ASSERT_TRUE(result.sound) << c.rate << ": " << result.error;
    EXPECT_EQ(result.sound->Frames(), c.expected) << c.rate;
    // In a constant sound the last frame must have the same value; interpolating towards silence
    // past the end would lower it.
    EXPECT_FLOAT_EQ(result.sound->samples.back(), 0.25f) << c.rate;
  }
}

TEST(SoundFileTest, KeepsStereoAndMixesMoreChannelsDown) {
  TempFolder temp;
  const auto stereo = temp.path() / "stereo.wav";
  WriteSound(stereo, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 2, {0.5f, -0.25f, 0.125f, 1.0f});
  const SoundFileResult two = LoadSoundFile(stereo, kRate);
  ASSERT_TRUE(two.sound) << two.error;
  // At the output's own rate nothing is resampled, and these values are exact in binary, so the
  // samples must come back unchanged.
  EXPECT_EQ(two.sound->samples, (std::vector<float>{0.5f, -0.25f, 0.125f, 1.0f}));

  const auto quad = temp.path() / "quad.wav";
  WriteSound(quad, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 4, {0.1f, 0.2f, 0.3f, 0.4f});
  const SoundFileResult four = LoadSoundFile(quad, kRate);
  ASSERT_TRUE(four.sound) << four.error;
  ASSERT_EQ(four.sound->Frames(), 1);
  // Both sides get the mean of all four channels: (0.1 + 0.2 + 0.3 + 0.4) / 4 = 0.25.
  EXPECT_FLOAT_EQ(four.sound->samples[0], 0.25f);
  EXPECT_FLOAT_EQ(four.sound->samples[1], 0.25f);
}

TEST(SoundFileTest, OutOfRangeFloatSamplesAreTamed) {
  TempFolder temp;
  const auto path = temp.path() / "wild.wav";
  WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 2,
             {8.0f, -8.0f, std::nanf(""), INFINITY});
  const SoundFileResult result = LoadSoundFile(path, kRate);
  ASSERT_TRUE(result.sound) << result.error;
  // Finite values are clamped to [-1, 1]. NaN and infinity become silence, so the infinity gives 0
  // and not 1.
  EXPECT_EQ(result.sound->samples, (std::vector<float>{1.0f, -1.0f, 0.0f, 0.0f}));
}

TEST(SoundFileTest, DecodesOggVorbis) {
  TempFolder temp;
  const auto path = temp.path() / "bell.oga";
  WriteSound(path, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, Sine(1000, 44100, 4410, 2));
  const SoundFileResult result = LoadSoundFile(path, kRate);
  ASSERT_TRUE(result.sound) << result.error;
  // Vorbis is lossy, so only the length is compared: 4410 * 48000 / 44100 = 4800.
  EXPECT_EQ(result.sound->Frames(), 4800);
}

TEST(SoundFileTest, BadFilesGiveAReason) {
  TempFolder temp;
  std::string good = WavBytes(1, 8000, 16, std::string(16, '\x10'));
  // Six seconds of valid sound: 48000 samples of 2 bytes. Its length is the only reason to refuse
  // it.
  std::string longSound = WavBytes(1, 8000, 6 * 8000 * 2, std::string(6 * 8000 * 2, '\x10'));
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"garbage", std::string(3000, '\x5a')},
      {"truncated header", good.substr(0, 20)},
      {"no samples", WavBytes(1, 8000, 0, "")},
      {"zero channels", WavBytes(0, 8000, 16, std::string(16, '\x10'))},
      {"absurd channels", WavBytes(200, 8000, 400, std::string(400, '\x10'))},
      {"zero rate", WavBytes(1, 0, 16, std::string(16, '\x10'))},
      {"absurd rate", WavBytes(1, 2'000'000, 16, std::string(16, '\x10'))},
      {"longer than the cap", longSound},
  };
  for (const Case& c : cases) {
    // The case's name is also the file's name and has no extension, which leaves the content to
    // judge by.
    const auto path = temp.Write(c.name, c.bytes);
    const SoundFileResult result = LoadSoundFile(path, kRate);
    EXPECT_FALSE(result.sound) << c.name;
    EXPECT_FALSE(result.error.empty()) << c.name;
  }
}

TEST(SoundFileTest, AHeaderClaimingMoreThanTheFileHoldsGivesWhatIsThere) {
  TempFolder temp;
  // The header claims almost 2 GiB where 16 bytes follow. The claim must neither get the file
  // refused as too long nor set the length of the result.
  const auto path = temp.Write("liar.wav", WavBytes(1, 8000, 0x7ffffff0, std::string(16, '\x10')));
  const SoundFileResult result = LoadSoundFile(path, kRate);
  ASSERT_TRUE(result.sound) << result.error;
  // 16 bytes are 8 mono frames at 8000 Hz, which makes 48 at the output rate.
  EXPECT_EQ(result.sound->Frames(), 8 * kRate / 8000);
}

TEST(SoundFileTest, FilesThatAreNotFilesGiveAReason) {
  TempFolder temp;
  const auto huge = temp.Write("huge.wav", WavBytes(1, 8000, 16, std::string(16, '\x10')));
  // The header stays valid and the file grows to 64 MiB of trailing zeros, so it is the size on
  // disk that must be refused.
  fs::resize_file(huge, 64 * 1024 * 1024);
  const auto fifo = temp.path() / "fifo.wav";
  // Nothing ever writes to this pipe, so a plain blocking open for reading would hang the test
  // instead of giving a reason.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(temp.path() / "folder.wav");

  for (const fs::path& path :
       {temp.path() / "missing.wav", huge, fifo, temp.path() / "folder.wav"}) {
    const SoundFileResult result = LoadSoundFile(path, kRate);
    EXPECT_FALSE(result.sound) << path;
    EXPECT_FALSE(result.error.empty()) << path;
  }
}

}  // namespace
