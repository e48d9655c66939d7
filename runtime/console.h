// Line output for the tool's console text.
#ifndef QUENDERFALL_RUNTIME_CONSOLE_H_
#define QUENDERFALL_RUNTIME_CONSOLE_H_

#include <string_view>

namespace runtime {

// Where the tool's lines go: standard output in the product, a recorder in
// tests.
class LineOutput {
 public:
  virtual ~LineOutput() = default;
  // Writes `line` and the line end; false when it could not be written.
  virtual bool WriteLine(std::string_view line) = 0;
};

// Standard output with the platform's line end, carriage return and line
// feed, written byte for byte and flushed after every line, so that a failed
// write is seen at the line that caused it.
class StandardOutput : public LineOutput {
 public:
  StandardOutput();
  bool WriteLine(std::string_view line) override;
};

// Writes one line to standard error; used only to say why the run ends.
void WriteErrorLine(std::string_view line);

}  // namespace runtime

#endif  // QUENDERFALL_RUNTIME_CONSOLE_H_
