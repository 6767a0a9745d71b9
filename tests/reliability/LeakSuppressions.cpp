// Leaks that are not ours, for LeakSanitizer in the sanitizer build (it asks
// the program for this list at exit; other builds never call it).
//
// SDL 2.26's PulseAudio driver drops its pa_operation objects without
// unreferencing them when the server goes away (two sink-info queries, 264
// bytes in all): seen when the audio device is lost under the program.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libpulse.so\n";
}
