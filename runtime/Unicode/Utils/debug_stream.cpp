// The debug output stream: see debug_stream.h.
#include "runtime/Unicode/Utils/debug_stream.h"

bool CDebugStreamGlobals::s_bEnabled = false;

void output_debug_string(const char*) {}

basic_debug_stringbuf::~basic_debug_stringbuf() { sync(); }

int basic_debug_stringbuf::sync() {
  if (CDebugStreamGlobals::IsDebugOutputEnabled()) output_debug_string(str().c_str());
  str(std::string());
  return 0;
}

basic_dostream::basic_dostream() : std::ostream(nullptr), m_buffer(new basic_debug_stringbuf) { rdbuf(m_buffer); }

basic_dostream::~basic_dostream() {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  rdbuf(nullptr);
  delete m_buffer;  // flushes (and discards) what is buffered
}

std::string basic_dostream::Pending() const {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  return m_buffer->str();
}

std::recursive_mutex& basic_dostream::Lock() {
  // Never destroyed: dbg may be written during exit.
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

basic_dostream dbg;
