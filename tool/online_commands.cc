#include "tool/tool.h"

namespace mirvald {

std::span<const ToolCommand> OnlineToolCommands() { return {}; }

}  // namespace mirvald
