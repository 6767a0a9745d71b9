/*
 * Drives a Mixer as an audio callback would, block after block of interleaved stereo floats, and
 * compares the samples with hand-worked values or a second mixer's output. Positions are absolute
 * frame numbers: Start takes one and returns the one really used, Render fills a block from one,
 * and Commit marks the frames before one as settled, so that a later Start cannot land there.
 * Rendering without committing leaves those frames open to be rendered again. The input sounds are
 * shaped so that overlaps, shifts by a frame and hard cuts can be read off the samples.
 */
#include "platform/sound/Mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/sound/FallbackBeep.h"

namespace {

constexpr int kRate = 48000;
constexpr int kFade = 144;  // 3 ms

// The same value in every frame: the output then shows how many plays sound.
StereoSound Constant(float value, int frames) {
  return {kRate, std::vector<float>(std::size_t(frames) * 2, value)};
}

// Every sample different and non-zero, so an offset by one frame shows.
StereoSound Ramp(int frames) {
  StereoSound sound{kRate, {}};
  for (int i = 0; i < frames; ++i) {
    sound.samples.push_back(0.5f + 0.001f * float(i));
    sound.samples.push_back(-0.5f - 0.001f * float(i));
  }
  return sound;
}

// A low tone with a 1 ms attack: small steps between frames, so a cut
// shows as a jump.
StereoSound LowTone() {
  StereoSound sound{kRate, {}};
  for (int i = 0; i < kRate / 10; ++i) {
    const double t = double(i) / kRate;
    // The attack spans 48 frames and one period 240. Frame 1020 is thus 4.25 periods in, a peak,
    // and frame 1200 is 5 periods in, a zero crossing; the retrigger cases below rely on both.
    const double value = 0.5 * std::min(1.0, t / 0.001) * std::sin(2 * std::numbers::pi * 200 * t);
    sound.samples.push_back(float(value));
    sound.samples.push_back(float(value));
  }
  return sound;
}

// Renders frames [0, frames) in blocks; the left channel.
std::vector<float> RenderLeft(Mixer& mixer, int frames, int block = 256) {
  std::vector<float> left;
  std::vector<float> out(std::size_t(block) * 2);
  // Only whole blocks are rendered: 3000 frames in blocks of 256 take 12 blocks, 3072 frames, and
  // the resize drops the last 72. Starts must be queued before the call, as each block is
  // committed once rendered.
  for (int first = 0; first < frames; first += block) {
    mixer.Render(out.data(), block, first);
    mixer.Commit(first + block);
    for (int i = 0; i < block; ++i) left.push_back(out[std::size_t(i) * 2]);
  }
  left.resize(std::size_t(frames));
  return left;
}

float MaxStep(const std::vector<float>& signal, std::size_t from, std::size_t to) {
  float step = 0;
  // A step belongs to the later of its two frames, so frame 0 has none and `from` is raised to 1;
  // otherwise i - 1 would wrap around.
  for (std::size_t i = std::max<std::size_t>(from, 1); i < to; ++i) {
    step = std::max(step, std::fabs(signal[i] - signal[i - 1]));
  }
  return step;
}

TEST(MixerTest, StartsExactlyAtItsFrame) {
  const StereoSound sound = Ramp(100);
  // The starts sit on, just before and just after block edges: with blocks of 256, frame 255 is
  // the last of the first block and 256 the first of the second. Each block size divides 1024, so
  // `out` ends at exactly 1024 frames.
  for (const int start : {0, 1, 100, 255, 256, 300, 511}) {
    for (const int block : {1, 64, 256, 1024}) {
      Mixer mixer(sound, kFade);
      ASSERT_EQ(mixer.Start(start), start);
      std::vector<float> out;
      std::vector<float> buffer(std::size_t(block) * 2);
      for (int first = 0; first < 1024; first += block) {
        mixer.Render(buffer.data(), block, first);
        out.insert(out.end(), buffer.begin(), buffer.end());
      }
      for (int f = 0; f < 1024; ++f) {
        const bool playing = f >= start && f < start + 100;
        const float left = playing ? sound.samples[std::size_t(f - start) * 2] : 0.0f;
        const float right = playing ? sound.samples[std::size_t(f - start) * 2 + 1] : 0.0f;
        // Exact equality is right here: a play that nothing follows is copied without any gain or
        // fade.
        ASSERT_EQ(out[std::size_t(f) * 2], left)
            << "start " << start << " block " << block << " frame " << f;
        ASSERT_EQ(out[std::size_t(f) * 2 + 1], right) << "start " << start << " frame " << f;
      }
    }
  }
}

TEST(MixerTest, ALateStartPlaysWholeFromTheNextFrame) {
  const StereoSound sound = Ramp(100);
  Mixer mixer(sound, kFade);
  std::vector<float> out(512);
  mixer.Render(out.data(), 256, 0);
  mixer.Commit(256);
  // Frames 0 to 255 are settled, so the start asked for at 100 moves to 256. The sound then begins
  // with its first sample, not 156 frames in, and is silent again after its 100 frames.
  EXPECT_EQ(mixer.Start(100), 256);
  mixer.Render(out.data(), 256, 256);
  EXPECT_EQ(out[0], sound.samples[0]);
  EXPECT_EQ(out[99 * 2], sound.samples[99 * 2]);
  EXPECT_EQ(out[100 * 2], 0.0f);
}

TEST(MixerTest, ARetriggerFadesThePreviousPlayOutLinearly) {
  const float v = 0.25f;
  Mixer mixer(Constant(v, 10000), kFade);
  mixer.Start(0);
  mixer.Start(1000);
  const std::vector<float> out = RenderLeft(mixer, 3000);
  for (int f = 0; f < 3000; ++f) {
    const bool fading = f >= 1000 && f < 1000 + kFade;
    // The old gain runs from 144/144 at frame 1000, where both plays sum to 2v, down to 1/144 at
    // frame 1143, and is gone at 1144. The sound lasts 10000 frames, so only the fade can end the
    // first play.
    const float old = fading ? v * float(1000 + kFade - f) / float(kFade) : 0.0f;
    ASSERT_FLOAT_EQ(out[std::size_t(f)], f < 1000 ? v : v + old) << f;
  }
}

TEST(MixerTest, ThePreviousPlayIsGoneAfterTheFadeAndTheJoinIsSmooth) {
  struct Case {
    const char* name;
    StereoSound sound;
    int retrigger;
  };
  const Case cases[] = {
      {"low tone at a peak", LowTone(), 1020},
      {"low tone at a zero crossing", LowTone(), 1200},
      {"fallback beep", SynthesizeBeep(kRate), 960},
  };
  for (const Case& c : cases) {
    Mixer both(c.sound, kFade);
    both.Start(0);
    both.Start(c.retrigger);
    // The reference holds the second play alone; whatever differs between the two renderings comes
    // from the first play.
    Mixer newOnly(c.sound, kFade);
    newOnly.Start(c.retrigger);
    const int frames = c.retrigger + int(c.sound.Frames()) + 100;
    const std::vector<float> mixed = RenderLeft(both, frames);
    const std::vector<float> alone = RenderLeft(newOnly, frames);

    const auto fadeEnd = std::size_t(c.retrigger + kFade);
    bool oldHeard = false;
    for (std::size_t f = std::size_t(c.retrigger); f < fadeEnd; ++f) {
      oldHeard = oldHeard || mixed[f] != alone[f];
    }
    // Without this check a mixer that cut the old play off at once would pass the comparison after
    // the fade.
    EXPECT_TRUE(oldHeard) << c.name;
    for (std::size_t f = fadeEnd; f < mixed.size(); ++f) {
      ASSERT_EQ(mixed[f], alone[f]) << c.name << " frame " << f;
    }
    // One play's own largest step, twice (old and new move at once), plus
    // the fade's slope on a full-scale sample.
    const float ownStep = MaxStep(alone, 0, alone.size());
    const float bound = 2 * ownStep + 1.0f / kFade;
    // The window opens two frames before the retrigger and closes two after the fade, so the steps
    // into and out of the fade are measured too.
    EXPECT_LE(MaxStep(mixed, std::size_t(c.retrigger) - 2, fadeEnd + 2), bound) << c.name;
  }
}

TEST(MixerTest, At999BeatsPerMinuteOnlyOnePlaySoundsInFull) {
  const float v = 0.25f;
  Mixer mixer(Constant(v, kRate / 5), kFade);  // 200 ms, longer than 3 beats
  constexpr int kBlock = 1024;
  constexpr int kBeats = 40;
  std::vector<std::int64_t> starts;
  // A beat is 60000 / 999 ms, about 2882.88 frames, so the starts are 0, 2883, 5766 and so on.
  // Rounding each from k rather than adding up a rounded beat keeps the error below one frame. The
  // sound's 9600 frames span more than three beats: unfaded, up to four plays would add up.
  for (int k = 0; k < kBeats; ++k) starts.push_back(std::llround(k * 60000.0 / 999 * 48));
  std::vector<float> out;
  std::vector<float> buffer(kBlock * 2);
  std::size_t next = 0;
  for (std::int64_t first = 0; next < starts.size(); first += kBlock) {
    // As the output does: scheduled a little ahead of the callback.
    while (next < starts.size() && starts[next] < first + 2 * kBlock) mixer.Start(starts[next++]);
    mixer.Render(buffer.data(), kBlock, first);
    mixer.Commit(first + kBlock);
    for (int i = 0; i < kBlock; ++i) out.push_back(buffer[std::size_t(i) * 2]);
  }
  std::size_t beat = 0;
  for (std::size_t f = 0; f < out.size(); ++f) {
    while (beat + 1 < starts.size() && std::int64_t(f) >= starts[beat + 1]) ++beat;
    // `beat` is the latest start at or before f. Within 144 frames of it the previous play may
    // still add up to v, hence the limit of 2v; outside the fade exactly one play is left. The
    // first beat has nothing to fade.
    const bool fading = beat > 0 && std::int64_t(f) < starts[beat] + kFade;
    ASSERT_LE(out[f], 2 * v) << f;
    if (!fading) {
      ASSERT_FLOAT_EQ(out[f], v) << f;
    }
  }
}

TEST(MixerTest, StartsOutOfOrderFadeWhereTheNextPlayBegins) {
  const float v = 0.25f;
  Mixer mixer(Constant(v, 10000), kFade);
  mixer.Start(2000);
  mixer.Start(1000);
  mixer.Start(2000);  // a second start at the same frame adds nothing
  const std::vector<float> out = RenderLeft(mixer, 4000);
  EXPECT_EQ(out[999], 0.0f);
  EXPECT_FLOAT_EQ(out[1500], v);
  // The play from 1000 is still at full gain when its fade begins here, and the one from 2000
  // joins it. Had the repeated start counted, this would be 3v.
  EXPECT_FLOAT_EQ(out[2000], 2 * v);
  EXPECT_FLOAT_EQ(out[2000 + kFade], v);
  EXPECT_FLOAT_EQ(out[3999], v);
}

// A stream written ahead renders a stretch once, then again from where a new
// play starts inside it: what it sends in the end must be what one pass
// with every start known would have given, the earlier play's fade included.
TEST(MixerTest, RenderingAgainFromANewStartGivesWhatOnePassGives) {
  const StereoSound sound = Ramp(3000);
  struct Case {
    int firstStart, secondStart, renderedAhead, againFrom;
  };
  // The cases put the second start shortly after the point of rendering again, exactly on it after
  // the first play has ended (frame 3000), and one frame after a first start that is itself
  // rendered again.
  for (const Case c : {Case{0, 700, 4096, 672}, Case{100, 2000, 2048, 1968},
                       Case{0, 4000, 4096, 4000}, Case{500, 501, 1024, 480}}) {
    Mixer ahead(sound, kFade);
    ahead.Start(c.firstStart);
    std::vector<float> sent(std::size_t(c.renderedAhead) * 2);
    ahead.Render(sent.data(), c.renderedAhead, 0);
    // Only the frames before `againFrom` are settled, although more were rendered. Committing all
    // of them would push the second start behind the stretch.
    ahead.Commit(c.againFrom);
    ASSERT_EQ(ahead.Start(c.secondStart), c.secondStart);
    // The second pass overwrites the tail of the same buffer; the offset is doubled because a
    // frame is two floats.
    ahead.Render(sent.data() + std::ptrdiff_t{c.againFrom} * 2, c.renderedAhead - c.againFrom,
                 c.againFrom);

    Mixer once(sound, kFade);
    once.Start(c.firstStart);
    once.Start(c.secondStart);
    std::vector<float> expected(sent.size());
    once.Render(expected.data(), c.renderedAhead, 0);
    EXPECT_EQ(sent, expected) << "second start " << c.secondStart;
  }
}

TEST(MixerTest, AStartBeforeTheCommittedFramesMovesToTheFirstFree) {
  Mixer mixer(Ramp(100), kFade);
  mixer.Commit(1000);
  mixer.Commit(400);  // never backwards
  // The mark alone decides where a start may go, even though nothing was rendered: 10 lies before
  // it and moves to 1000, while 1500 lies beyond it and stays.
  EXPECT_EQ(mixer.Committed(), 1000);
  EXPECT_EQ(mixer.Start(10), 1000);
  EXPECT_EQ(mixer.Start(1500), 1500);
}

}  // namespace
