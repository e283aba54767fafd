// LogFile: see log_file.h.
#include "runtime/Unicode/Utils/log_file.h"

// Append mode keeps text already in the file.
LogFile::LogFile() : m_stream(kFileName, std::ios::out | std::ios::app) {}

LogFile::~LogFile() { m_stream.close(); }

void LogFile::Write(const char* text) {
  // Streaming a null char pointer is undefined, so null writes nothing.
  if (text) m_stream << text;
}

// Shares the null check above.
void LogFile::Write(const unsigned char* text) { Write(reinterpret_cast<const char*>(text)); }

void LogFile::Write(const std::string& text) { m_stream << text; }

void LogFile::Write(long value) { m_stream << value; }
