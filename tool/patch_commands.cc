#include "tool/tool.h"

namespace mirvald {

std::span<const ToolCommand> PatchToolCommands() { return {}; }

}  // namespace mirvald
