/*
 * Checks the permission table the page is given: the set of operation names it holds, lookup by
 * exact name, the URL scope of the opener's openUrl, and the star pattern matcher that scopes use.
 * find_permission returns null for any name not in the set, and scope_allows is checked both for a
 * scoped permission and for one without a scope.
 */
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "context/build_settings.h"
#include "context/permissions.h"

using namespace rs::context;

namespace {

TEST(Permissions, TheSetHoldsOnlyWhatThePageUses) {
    std::set<std::string> operations;
    // Gathering the names into a set makes the check ignore both the order of permission_set and
    // any repeated operation.
    for (const auto& permission : permission_set()) {
        operations.emplace(permission.operation);
    }
    EXPECT_EQ(operations, (std::set<std::string>{"app.getVersion", "asset.fileUrl", "dialog.open",
                                                 "dialog.save", "event.listen", "event.unlisten",
                                                 "opener.openUrl", "opener.revealItemInDir",
                                                 "window.fileDrop"}));
    // Lookup matches the exact name only: the upper-case spelling of an allowed operation and the
    // empty name both give null.
    for (const char* absent :
         {"window.close", "window.setTitle", "window.setSize", "dialog.message", "dialog.ask",
          "opener.openPath", "tray.new", "menu.new", "OPENER.OPENURL", ""}) {
        SCOPED_TRACE(absent);
        EXPECT_EQ(find_permission(absent), nullptr);
    }
}

// The website is allowed by itself or followed by "/" and a path, and mail links are allowed after
// a lower-case "mailto:". Text glued straight onto the site, a query with no slash, a leading
// space, "Mailto:" and other schemes or paths are all refused.
TEST(Permissions, OpenerScopeAllowsTheWebsiteAndMailLinksOnly) {
    const auto* opener = find_permission("opener.openUrl");
    ASSERT_NE(opener, nullptr);
    // WEBSITE comes from build_settings.h, so these cases follow whatever site the build sets.
    const std::string site(WEBSITE);
    struct Case {
        std::string url;
        bool allowed;
    } cases[] = {
        {site, true},
        {site + "/", true},
        {site + "/help/", true},
        {site + "/version.json?x=1", true},
        {"mailto:", true},
        {"mailto:someone@example.org?subject=Bug&body=a%20b", true},
        {site + "x", false},
        {site + ".evil.example", false},
        {site + "@evil.example/", false},
        {site + "?q=1", false},
        {"https://example.com/", false},
        {"file:///etc/passwd", false},
        {"/etc/passwd", false},
        {"Mailto:someone@example.org", false},
        {" " + site, false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Each case is judged on the permission found above, so any change to its scope shows
        // here.
        EXPECT_EQ(scope_allows(*opener, c.url), c.allowed);
    }
    // Operations without a scope are not limited.
    EXPECT_TRUE(scope_allows(*find_permission("opener.revealItemInDir"), "/any/path"));
}

// A star matches any run of characters, including none, while text outside the stars must match
// exactly. For example, "a*a" needs two separate a's, so "a" fails, while "a**" still matches "a".
TEST(Permissions, PatternsMatchStarsAnywhere) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    } cases[] = {
        {"*", "", true},          {"*", "anything", true},  {"a*", "a", true},
        {"a*", "ba", false},      {"*b", "aab", true},      {"*b", "aba", false},
        {"a*c*e", "abcde", true}, {"a*c*e", "abde", false}, {"a**", "a", true},
        {"abc", "abc", true},     {"abc", "abcd", false},   {"", "", true},
        {"", "a", false},         {"a*a", "a", false},      {"*a*a*", "xaxa", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.text);
        EXPECT_EQ(matches_pattern(c.pattern, c.text), c.matches);
    }
}

} // namespace
