#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rs::context {

// The addresses under which the shell serves the page, local files and the command channel.
inline constexpr std::string_view PAGE_SCHEME = "reelsmith";
inline constexpr std::string_view PAGE_ORIGIN = "reelsmith://localhost";
inline constexpr std::string_view ASSET_SCHEME = "asset";
inline constexpr std::string_view ASSET_ORIGIN = "asset://localhost";
inline constexpr std::string_view IPC_ORIGIN = "ipc://localhost";

// The page's security policy: four directives joined by "; ".
std::string security_policy_text(std::string_view website);

// The policy a served page carries: the policy, then the script hashes as script sources next
// to 'self', so the page's own scripts run and nothing inline does.
std::string policy_with_script_hashes(std::string_view policy,
                                      const std::vector<std::string_view>& hashes);

} // namespace rs::context
