#pragma once
// Standard input, output and error made harmless, first thing in main,
// before anything opens a descriptor.
//
// - A program started with one of them closed would give that number to the
//   next file or socket it opens (the X connection, say), and its first line
//   on standard error would go there: the closed ones are opened on
//   /dev/null.
// - A reader of standard error that went away must not end the program:
//   SIGPIPE is ignored (writes fail with EPIPE instead).
// - A pipe or terminal that nobody reads must not freeze the window, whoever
//   writes to it (our reports, or a library's own messages): standard error
//   gets an open file description of its own, non-blocking, so that a full
//   pipe drops lines. The description we were given, shared with the shell
//   and other programs, is left as it is.
void ProtectStandardStreams();
