#pragma once

#include <optional>
#include <string>

class TFrmPrg;

namespace vx {

// The program file named on the editor's command line (what a desktop double-click on a
// *.VXp file passes): the first argument that is not the "/t" switch, as an absolute path.
// When that file's folder holds the module catalogues (Function.VXf, Var.VXv), it becomes
// the working folder, so the program is read against the catalogues it was written for.
std::optional<std::string> StartProgramFile(int argc, const char* const* argv);

// The application icon of every window and the name of the desktop entry.
void SetDesktopIdentity();

// Reads the program file into the window the way the open command does. False (logged)
// when it could not be read.
bool OpenProgramAtStart(TFrmPrg& window, const std::string& file);

} // namespace vx
