// Keeps a function out of line, for the compilers that can be told so; the
// others may inline it, which changes speed only.
#ifndef QUENDERFALL_RUNTIME_NOINLINE_H_
#define QUENDERFALL_RUNTIME_NOINLINE_H_

#if __has_cpp_attribute(gnu::noinline)
#define QUENDERFALL_NOINLINE [[gnu::noinline]]
#else
#define QUENDERFALL_NOINLINE
#endif

#endif  // QUENDERFALL_RUNTIME_NOINLINE_H_
