// Which JUCE source scripts/setup takes from what the archive offers: a table of offered versions and the pick,
// with no network.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{
// Every call of pick passes this as the first argument, and the expected values below are built
// around it: moving it to another series means rewriting both tables.
constexpr const char* preferred = "8.0.6+ds-2";

struct Pick
{
    std::string printed;
    // The exit code, or -1 when the command could not be started or did not exit normally.
    int status;
};

Pick pick (const std::vector<std::string>& offered)
{
    // Single quotes keep the shell from interpreting an offered version, so a version in the
    // tables must not contain one itself.
    std::string command = std::string ("'") + TAVONE_PICK_JUCE_VERSION + "' " + preferred;
    for (const auto& version : offered)
        command += " '" + version + "'";
    // popen with "r" reads standard output only; the redirection brings error messages into
    // printed too.
    command += " 2>&1";

    Pick result { {}, -1 };
    FILE* out = popen (command.c_str(), "r");
    if (out == nullptr)
        return result;
    char chunk[256];
    while (std::fgets (chunk, sizeof (chunk), out) != nullptr)
        result.printed += chunk;
    const int status = pclose (out);
    result.status = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    return result;
}

struct PickCase
{
    const char* what;
    std::vector<std::string> offered;
    std::string expected;
};
} // namespace

TEST (PickJuceVersion, PrefersTheTestedVersionElseTheNewestOfTheSameSeries)
{
    // Compared as text, 8.0.9 would beat 8.0.10. An epoch outranks what follows it, so 1:8.0.7
    // wins over 8.0.8. 8.0.60 begins like 8.0.6 but is simply another 8.0 release.
    const PickCase cases[] = {
        { "only the tested version", { "8.0.6+ds-2" }, "8.0.6+ds-2" },
        { "the tested version beside newer ones", { "8.0.8+ds-1", "8.0.6+ds-2", "8.0.7+ds-1" }, "8.0.6+ds-2" },
        { "a new Debian revision", { "8.0.6+ds-3" }, "8.0.6+ds-3" },
        { "point releases, compared as versions", { "8.0.9+ds-1", "8.0.10+ds-1", "8.0.7+ds-4" }, "8.0.10+ds-1" },
        { "another series beside", { "8.1.0+ds-1", "8.0.7+ds-1", "9.0.0+ds-1", "7.0.12+ds-1" }, "8.0.7+ds-1" },
        { "an older revision of the tested release", { "8.0.6+ds-1" }, "8.0.6+ds-1" },
        { "an epoch", { "1:8.0.7+ds-1", "8.0.8+ds-1" }, "1:8.0.7+ds-1" },
        { "a look-alike", { "8.0.60+ds-1", "18.0.7+ds-1" }, "8.0.60+ds-1" },
    };
    for (const auto& c : cases)
    {
        const auto result = pick (c.offered);
        EXPECT_EQ (result.status, 0) << c.what;
        EXPECT_EQ (result.printed, c.expected + "\n") << c.what;
    }
}

TEST (PickJuceVersion, SaysSoInOneLineWhenNothingFits)
{
    const std::vector<std::string> offers[] = { {}, { "8.1.0+ds-1", "7.0.12+ds-1" }, { "8.0+ds-1", "8.0.x" } };
    for (const auto& offered : offers)
    {
        const auto result = pick (offered);
        EXPECT_EQ (result.status, 1);
        EXPECT_EQ (result.printed.rfind ("pick-juce-version: no JUCE 8.0.x offered", 0), 0u) << result.printed;
        // The first newline must be the last character, hence exactly one line. Empty output would
        // pass here, as both sides become npos, but fails the check above.
        EXPECT_EQ (result.printed.find ('\n'), result.printed.size() - 1) << result.printed;
    }
}
