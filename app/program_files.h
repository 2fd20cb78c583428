// Files that come with the program, found from the program's own folder.
#pragma once

#include <string>
#include <string_view>

namespace mirvald {

// Where the installed data files lie, relative to the program's folder
// (e.g. "../share/mirvald"; "." where they lie beside it).
std::string_view DataFolderFromProgram();

// The placeholder picture that comes with the program: noimg.gif beside the
// program (a build folder, Windows), else in the data folder; empty when
// neither exists.
std::string FindProgramPlaceholder(const std::string& program_folder);

}  // namespace mirvald
