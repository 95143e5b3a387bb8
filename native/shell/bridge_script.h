#pragma once

#include <string>

#include "context/app_context.h"

namespace rs::shell {

// The name of the page's message handler and of the function that delivers event batches.
inline constexpr const char* MESSAGE_HANDLER = "reelsmithShell";
inline constexpr const char* DELIVER_FUNCTION = "__reelsmithShellDeliver";
// The internal event that carries the file-drop notifications.
inline constexpr const char* FILE_DROP_EVENT = "shell:file-drop";

// The script injected before any page script: it creates `window.shell` with the operations the
// permission set grants, and nothing else.
std::string bridge_script(const context::AppContext& context);

} // namespace rs::shell
