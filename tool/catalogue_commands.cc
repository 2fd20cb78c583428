#include "tool/tool.h"

namespace mirvald {

std::span<const ToolCommand> CatalogueToolCommands() { return {}; }

}  // namespace mirvald
