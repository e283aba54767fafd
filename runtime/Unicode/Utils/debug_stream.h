// The debug output stream `dbg`, switched off in normal use.
//
// The rhythm solver's diagnostic dumps and the audio engine's shut-down write
// progress text to dbg with <<. Text collects in the stream's buffer and is
// handed to output_debug_string at each flush only while
// CDebugStreamGlobals::s_bEnabled is set, which nothing sets; in every case
// the buffer is emptied at the flush. Writers on different threads are
// serialised by one lock, so the shared buffer is never written twice at once.
#pragma once

#include <mutex>
#include <ostream>
#include <sstream>

class CDebugStreamGlobals {
 public:
  static bool s_bEnabled;
  static bool IsDebugOutputEnabled() { return s_bEnabled; }
};

// Where enabled debug text would go; does nothing.
void output_debug_string(const char* text);

class basic_debug_stringbuf : public std::stringbuf {
 public:
  basic_debug_stringbuf() : std::stringbuf(std::ios::in | std::ios::out) {}
  ~basic_debug_stringbuf() override;

 protected:
  int sync() override;
};

class basic_dostream : public std::ostream {
 public:
  basic_dostream();
  ~basic_dostream() override;
  basic_dostream(const basic_dostream&) = delete;
  basic_dostream& operator=(const basic_dostream&) = delete;

  // The buffered text not yet flushed (for checks).
  std::string Pending() const;
  static std::recursive_mutex& Lock();

 private:
  basic_debug_stringbuf* m_buffer;
};

template <typename T>
basic_dostream& operator<<(basic_dostream& stream, const T& value) {
  std::lock_guard<std::recursive_mutex> guard(basic_dostream::Lock());
  static_cast<std::ostream&>(stream) << value;
  return stream;
}

inline basic_dostream& operator<<(basic_dostream& stream, std::ostream& (*manipulator)(std::ostream&)) {
  std::lock_guard<std::recursive_mutex> guard(basic_dostream::Lock());
  manipulator(stream);
  return stream;
}

extern basic_dostream dbg;
