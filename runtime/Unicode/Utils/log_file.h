// LogFile: a text file appended to by the MIDI device logger, which nothing
// runs in normal operation. Its Windows-style name makes it a file of that
// name in the current folder.
#pragma once

#include <fstream>
#include <string>

class LogFile {
 public:
  LogFile();
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  void Write(const char* text);
  void Write(const unsigned char* text);
  void Write(const std::string& text);
  void Write(long value);

  static constexpr const char* kFileName = "c:\\MidiDriverInfo.txt";

 private:
  std::ofstream m_stream;
};
