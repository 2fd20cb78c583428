// HTTP download into a file.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace mirvald {

class GameFolder;

struct DownloadLimits {
  std::chrono::milliseconds connect_timeout{30000};
  // A transfer that delivers nothing for this long fails.
  std::chrono::milliseconds stall_timeout{60000};
  int max_redirects = 10;
};

// Fetches url (http or https only, also after redirects) and stores the body
// in target (a name in the game folder). The body streams into a new file
// beside the target, which replaces the target only when the whole body has
// arrived with a 2xx status. Returns false when the URL cannot be opened, the
// status is no success, or the transfer breaks off; an existing target then
// stays as it was. A target that cannot be created or written raises Error
// with the file error's message.
bool DownloadFile(const GameFolder& dir, std::string_view url,
                  std::string_view target, const DownloadLimits& limits = {});

}  // namespace mirvald
