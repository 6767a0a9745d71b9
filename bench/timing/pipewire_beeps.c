/* A PipeWire stream of its own that plays a short beep at steady times,
 * each written once at the frame PipeWire's own timing (pw_stream_get_time_n)
 * says will be heard at due time + latency. It prints every timing reading
 * and every beep, for pipewire_beeps.py to compare with a recording: how
 * the native stream API would keep time, beside the program's stream
 * through PipeWire's PulseAudio service.
 *
 *     pipewire_beeps INTERVAL_MS SECONDS [LATENCY_MS [QUANTUM]]
 */
#include <math.h>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { kRate = 48000, kBeepFrames = 240 };

struct probe {
  struct pw_main_loop* loop;
  struct pw_stream* stream;
  int64_t first_due; /* steady ns of the first beat */
  int64_t interval;  /* ns */
  int64_t latency;   /* ns from due time to sound */
  int64_t end;       /* steady ns */
  int64_t next_beat; /* index of the next beat to place */
  int64_t written;   /* frames written so far */
  int64_t beep_left; /* frames of the current beep still to write */
  int64_t beep_at;   /* stream frame of the current beep's start */
};

static int64_t now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

static int16_t beep_sample(int64_t i) {
  return (int16_t)(12000 * sin(2 * M_PI * 1000.0 * (double)i / kRate)) | 1;
}

static void on_process(void* data) {
  struct probe* p = data;
  struct pw_time t;
  pw_stream_get_time_n(p->stream, &t, sizeof t);
  struct pw_buffer* b = pw_stream_dequeue_buffer(p->stream);
  if (b == NULL) return;
  struct spa_data* d = &b->buffer->datas[0];
  int16_t* out = d->data;
  int64_t frames = d->maxsize / sizeof(int16_t);
  if (b->requested > 0 && (int64_t)b->requested < frames) frames = (int64_t)b->requested;
  /* The first frame written now is heard after the delay to the device and
   * what is queued ahead of it. */
  const double rate = t.rate.denom ? (double)t.rate.denom / t.rate.num : kRate;
  const int64_t heard_first =
      t.now +
      (int64_t)(((double)t.delay + (double)(t.queued / sizeof(int16_t)) + (double)t.buffered) *
                1e9 / rate);
  printf("reading now=%lld ticks=%llu delay=%lld queued=%llu written=%lld frames=%lld\n",
         (long long)t.now, (unsigned long long)t.ticks, (long long)t.delay,
         (unsigned long long)t.queued, (long long)p->written, (long long)frames);
  for (int64_t i = 0; i < frames; ++i) out[i] = 0;
  for (;;) {
    const int64_t due = p->first_due + p->next_beat * p->interval;
    const int64_t offset = (int64_t)llround((double)(due + p->latency - heard_first) * kRate / 1e9);
    if (offset >= frames) break;
    if (offset < 0) {
      printf("late due=%lld by=%lld\n", (long long)due, (long long)-offset);
    } else {
      p->beep_at = p->written + offset;
      p->beep_left = kBeepFrames;
      printf("beep due=%lld frame=%lld\n", (long long)due, (long long)p->beep_at);
    }
    ++p->next_beat;
  }
  for (int64_t i = 0; i < frames && p->beep_left > 0; ++i) {
    const int64_t k = p->written + i - p->beep_at;
    if (k >= 0 && k < kBeepFrames) {
      out[i] = beep_sample(k);
      --p->beep_left;
    }
  }
  p->written += frames;
  d->chunk->offset = 0;
  d->chunk->stride = sizeof(int16_t);
  d->chunk->size = (uint32_t)(frames * sizeof(int16_t));
  pw_stream_queue_buffer(p->stream, b);
  if (t.now > p->end) pw_main_loop_quit(p->loop);
}

static const struct pw_stream_events events = {
    PW_VERSION_STREAM_EVENTS,
    .process = on_process,
};

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s INTERVAL_MS SECONDS [LATENCY_MS [QUANTUM]]\n", argv[0]);
    return 2;
  }
  struct probe p = {0};
  p.interval = atoll(argv[1]) * 1000000;
  p.latency = (argc > 3 ? atoll(argv[3]) : 100) * 1000000;
  const char* quantum = argc > 4 ? argv[4] : "1024";
  setvbuf(stdout, NULL, _IOLBF, 0);
  pw_init(&argc, &argv);
  p.loop = pw_main_loop_new(NULL);
  char latency[32];
  snprintf(latency, sizeof latency, "%s/%d", quantum, kRate);
  p.stream = pw_stream_new_simple(
      pw_main_loop_get_loop(p.loop), "pipewire-beeps",
      pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
                        PW_KEY_MEDIA_ROLE, "Music", PW_KEY_NODE_LATENCY, latency, NULL),
      &events, &p);
  uint8_t buffer[1024];
  struct spa_pod_builder builder;
  spa_pod_builder_init(&builder, buffer, sizeof buffer);
  const struct spa_pod* params[1];
  params[0] = spa_format_audio_raw_build(
      &builder, SPA_PARAM_EnumFormat,
      &SPA_AUDIO_INFO_RAW_INIT(.format = SPA_AUDIO_FORMAT_S16, .channels = 1, .rate = kRate));
  pw_stream_connect(
      p.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
      PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS, params,
      1);
  /* The first beat a second from now: the stream has settled by then. */
  p.first_due = now_ns() + 1000000000;
  p.end = p.first_due + (int64_t)(atof(argv[2]) * 1e9);
  pw_main_loop_run(p.loop);
  pw_stream_destroy(p.stream);
  pw_main_loop_destroy(p.loop);
  pw_deinit();
  return 0;
}
