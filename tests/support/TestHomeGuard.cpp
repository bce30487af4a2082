// Runs before main() in every test program: a test may only start with HOME and
// XDG_CONFIG_HOME inside the test folder that CTest gives each test (build tree,
// test-homes/<test>), so that nothing it does can reach the user's real settings under
// ~/.config/Varnhold. Started any other way, the test stops here with the reason.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

fs::path normalised(const std::string& path)
{
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(path, error);
    return error ? fs::path(path).lexically_normal() : canonical;
}

bool isInside(const fs::path& path, const fs::path& folder)
{
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty())
            continue; // the empty last element of a folder that ends in '/'
        if (p == path.end() || *p != *f)
            return false;
    }
    return true;
}

std::string passwdHome()
{
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

// Empty when the variable names a folder inside one of the allowed ones; else the reason.
std::string problem(const char* variable, const std::vector<fs::path>& allowed, const fs::path& userHome)
{
    const char* value = std::getenv(variable);
    if (!value || !*value)
        return std::string(variable) + " is not set";
    const fs::path path = normalised(value);
    if (!userHome.empty() && (path == userHome || path == userHome / ".config"))
        return std::string(variable) + " is the user's own folder " + path.string();
    for (const fs::path& folder : allowed) {
        if (isInside(path, folder))
            return {};
    }
    return std::string(variable) + " (" + path.string() + ") is not inside " + allowed.front().string();
}

[[maybe_unused]] const bool homeChecked = [] {
    const fs::path root = normalised(TARNWICK_TEST_HOMES);
    const std::string home = passwdHome();
    const fs::path userHome = home.empty() ? fs::path() : normalised(home);
    // HOME stays the one CTest gave; XDG_CONFIG_HOME may also be a temporary settings
    // folder (TempSettingsHome), which a test's own child processes inherit, unless the
    // temporary folder holds the user's home.
    std::vector<fs::path> configFolders{root};
    std::error_code error;
    const fs::path temporary = normalised(fs::temp_directory_path(error).string());
    if (!error && (userHome.empty() || !isInside(userHome, temporary)))
        configFolders.push_back(temporary);
    const std::string reasons[] = {
        problem("HOME", {root}, userHome),
        problem("XDG_CONFIG_HOME", configFolders, userHome),
    };
    for (const std::string& reason : reasons) {
        if (!reason.empty()) {
            std::fprintf(stderr,
                         "This test stops before it could touch your settings: %s.\n"
                         "Run the tests through ctest (ctest --preset dev), which gives every test a "
                         "HOME and XDG_CONFIG_HOME of its own under %s.\n",
                         reason.c_str(), root.c_str());
            std::_Exit(1);
        }
    }
    return true;
}();

} // namespace
