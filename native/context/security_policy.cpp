/*
 * Builds the page's security policy from fixed directives and a website address, and adds a
 * script-src directive naming script hashes when there are any.
 */
#include "context/security_policy.h"

namespace rs::context {

std::string security_policy_text(std::string_view website) {
    std::string text = "default-src 'self'; img-src 'self' asset: ";
    text += ASSET_ORIGIN;
    text += " data:; style-src 'self' 'unsafe-inline'; connect-src ipc: ";
    text += IPC_ORIGIN;
    text += ' ';
    text += website;
    return text;
}

std::string policy_with_script_hashes(std::string_view policy,
                                      const std::vector<std::string_view>& hashes) {
    std::string text(policy);
    // With no hashes the policy is returned unchanged, so scripts fall under default-src 'self'.
    if (hashes.empty()) {
        return text;
    }
    text += "; script-src 'self'";
    for (auto hash : hashes) {
        text += ' ';
        text += hash;
    }
    return text;
}

} // namespace rs::context
