#pragma once

#include "common/vx0_export.h"

#include <cstdint>
#include <string>

// The three diagnostic files: event log, error file and received-data file.
// Nothing is written until vx::SetLogFiles has been called (INIT_KEY does it).
// Lines end in CR LF; date and time are written as YYYY-MM-DD and HH:MM:SS.

// Appends "<date> <time>:<ms>  <code hex>  <text>" to the event log; newFile empties it first.
VX0_API void Log(int16_t code, const char* text, bool newFile = false);

// Appends "<date> <time> <place right-aligned in 20>: <message>[; extra]..." to the error file.
// The message is cut at its first line break and to 150 characters.
VX0_API void Error(const char* place, const char* message, const char* extra1 = nullptr,
                   const char* extra2 = nullptr, const char* extra3 = nullptr,
                   const char* extra4 = nullptr);

// Appends the text as one line to the received-data file.
VX0_API void RxData(const char* text);

namespace vx {

// Sets the three file paths; an empty path switches that file off.
VX0_API void SetLogFiles(const std::string& log, const std::string& error,
                         const std::string& rxData);

} // namespace vx
