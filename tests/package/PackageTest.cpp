// The packages as a user gets them: the Debian package and the archive that the build's CPack made (the test
// fixture tests/package/MakePackage.cmake), unpacked into scratch folders and checked with Debian's own tools.
// The installed plug-ins themselves are run through the host tests on the unpacked tree (tests/CMakeLists.txt).
#include "../../Source/presets/FactoryPresets.h"
#include "../support/ScratchFolder.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <set>

namespace
{
// The build passes these in: the folder with the finished packages, in which `root` is the Debian
// package unpacked, and the version the package should carry. The tests read this tree and write
// to scratch folders instead.
const juce::File packageFolder { TAVONE_PACKAGE_FOLDER };
const juce::File installedRoot = packageFolder.getChildFile ("root");
const juce::String debianVersion { TAVONE_DEBIAN_VERSION };

using testsupport::shellQuoted;

// Commands run inside the scratch folder, so a relative name in a command and scratch.file() with
// the same name mean the same file. A temporary Scratch() is enough where only the command's
// output matters; tests that look at files afterwards keep a named one.
struct Scratch : testsupport::ScratchFolder
{
    Scratch() : ScratchFolder ("tavone-package-test") {}

    testsupport::CommandResult run (const juce::String& command) const { return runShell (command); }
};

juce::File onlyFileMatching (const juce::File& folder, const juce::String& pattern)
{
    // None and several both give an empty File, for which existsAsFile() is false. A package left
    // over from an earlier version thus fails the test instead of being picked at random.
    const auto found = folder.findChildFiles (juce::File::findFiles, false, pattern);
    return found.size() == 1 ? found.getFirst() : juce::File();
}

juce::File debianPackage() { return onlyFileMatching (packageFolder, "*.deb"); }
juce::File archive() { return onlyFileMatching (packageFolder, "*.tar.gz"); }

juce::String architecture()
{
    return Scratch().run ("dpkg --print-architecture").out.trim();
}

// Every file and folder under `root`, as paths relative to it (folders with a trailing slash).
std::set<juce::String> treeOf (const juce::File& root)
{
    std::set<juce::String> tree;
    // The search goes into subfolders, and the root itself is not among the entries. Being a set,
    // the result does not depend on the order in which the file system lists things.
    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
        tree.insert (entry.getFile().getRelativePathFrom (root) + (entry.isDirectory() ? "/" : ""));
    return tree;
}

std::set<juce::String> filesOf (const juce::File& root)
{
    std::set<juce::String> files;
    for (const auto& path : treeOf (root))
        if (! path.endsWith ("/"))
            files.insert (path);
    return files;
}

// Turns a set into one path a line, in the set's order, so that equal sets give equal text and a
// failed comparison shows the paths themselves.
juce::String describe (const std::set<juce::String>& paths)
{
    juce::StringArray lines;
    for (const auto& path : paths)
        lines.add (path);
    return lines.joinIntoString ("\n");
}

const juce::String vst3Bundle = "usr/lib/vst3/WYV Tavone Bass.vst3/";
const juce::String lv2Bundle = "usr/lib/lv2/WYV Tavone Bass.lv2/";
const juce::String presetFolder = "usr/share/vst3/presets/Mirelsonique/WYV Tavone Bass/";
const juce::String presetStateFolder = "usr/share/wyv-tavone-bass/presets/";
const juce::String docFolder = "usr/share/doc/wyv-tavone-bass/";
// The icon theme's folder and the width and height in pixels that the image in it must have.
const std::pair<const char*, int> icons[] { { "48x48", 48 }, { "128x128", 128 }, { "256x256", 256 } };

// What the Debian package installs, file by file: nothing more, nothing less.
std::set<juce::String> expectedFiles()
{
    std::set<juce::String> files {
        "usr/bin/wyv-tavone-bass",
        "usr/bin/tavone-render",
        vst3Bundle + "Contents/" TAVONE_VST3_ARCH_FOLDER "/WYV Tavone Bass.so",
        vst3Bundle + "Contents/Resources/moduleinfo.json",
        "usr/share/applications/wyv-tavone-bass.desktop",
        "usr/share/man/man1/tavone-render.1.gz",
        "usr/share/man/man1/wyv-tavone-bass.1.gz",
        docFolder + "copyright",
        docFolder + "changelog.Debian.gz",
    };
    // The LV2 bundle as the build wrote it: its library and its descriptions.
    for (const auto& file : juce::File (TAVONE_LV2_BUNDLE).findChildFiles (juce::File::findFiles, false))
        files.insert (lv2Bundle + file.getFileName());
    // Each factory preset is installed twice, as a .vstpreset for VST3 hosts and as a .state file.
    // "Slap Pop" gives "Slap Pop.vstpreset" in the first folder and "Slap Pop.state" in the
    // second, so a new factory preset is expected here without an edit.
    for (const auto& preset : tavone::presets::factoryPresets)
    {
        files.insert (presetFolder + preset.name + ".vstpreset");
        files.insert (presetStateFolder + preset.name + ".state");
    }
    for (const auto& [folder, size] : icons)
        files.insert ("usr/share/icons/hicolor/" + juce::String (folder) + "/apps/wyv-tavone-bass.png");
    return files;
}

// A PNG's width and height, from its header.
std::pair<int, int> pngSize (const juce::File& file)
{
    juce::MemoryBlock data;
    // A PNG starts with 8 signature bytes, then the header chunk's length and type, 4 bytes each,
    // so the width lies at byte 16 and the height at byte 20, both big-endian. That takes 24
    // bytes. Anything shorter or of another kind gives 0 x 0, which matches none of the expected
    // sizes.
    if (! file.loadFileAsData (data) || data.getSize() < 24 || std::memcmp (data.getData(), "\x89PNG\r\n\x1a\n", 8) != 0)
        return { 0, 0 };
    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    return { static_cast<int> (juce::ByteOrder::bigEndianInt (bytes + 16)), static_cast<int> (juce::ByteOrder::bigEndianInt (bytes + 20)) };
}

// What a Debian package lists for its data (dpkg-deb -c): each entry's mode and path, without the leading "./".
std::set<juce::String> packageListing (const juce::File& deb)
{
    const auto run = Scratch().run ("dpkg-deb -c " + shellQuoted (deb.getFullPathName()));
    std::set<juce::String> listing;
    juce::StringArray lines;
    lines.addLines (run.out.trimEnd());
    for (const auto& line : lines)
    {
        // "-rw-r--r-- root/root  1234 2026-12-13 12:00 ./usr/...": the mode, then the path after the time.
        const auto path = line.fromFirstOccurrenceOf (" ./", false, false);
        // The root entry "./" has nothing after the marker and is left out. Cutting at " ./" and
        // not at spaces keeps names such as "WYV Tavone Bass.vst3" whole. Owner, size and time are
        // dropped, so two builds made at different times can be compared.
        if (path.isNotEmpty())
            listing.insert (line.upToFirstOccurrenceOf (" ", false, false) + " " + path);
    }
    return listing;
}
} // namespace

TEST (Package, IsNamedAndDescribedAsDebianPackagesAre)
{
    const auto deb = debianPackage();
    ASSERT_TRUE (deb.existsAsFile()) << "no single .deb in " << packageFolder.getFullPathName();
    EXPECT_EQ (deb.getFileName(), "wyv-tavone-bass_" + debianVersion + "_" + architecture() + ".deb");

    Scratch scratch;
    // Asks for one control field at a time, so that dpkg-deb prints the bare value without the
    // field's name before it.
    const auto field = [&] (const char* name)
    { return scratch.run ("dpkg-deb -f " + shellQuoted (deb.getFullPathName()) + " " + name).out.trim(); };
    EXPECT_EQ (field ("Package"), "wyv-tavone-bass");
    EXPECT_EQ (field ("Version"), debianVersion);
    EXPECT_EQ (field ("Architecture"), architecture());
    EXPECT_EQ (field ("Section"), "sound");
    EXPECT_EQ (field ("Priority"), "optional");
    EXPECT_TRUE (field ("Maintainer").matchesWildcard ("* <*@*>", false)) << field ("Maintainer");
    EXPECT_TRUE (field ("Description").startsWith ("bass-guitar effect pedal")) << field ("Description");

    // Worked out by dpkg-shlibdeps from the binaries: the C and C++ runtimes and ALSA among them. JACK is
    // opened when the standalone program starts, so it is recommended instead.
    const auto depends = field ("Depends");
    // The space after each name makes it match a whole package name followed by a version bound,
    // as in "libc6 (>= 2.34)", and not a longer name such as "libc6-dev".
    for (const char* library : { "libc6 ", "libstdc++6 ", "libasound2 " })
        EXPECT_TRUE (depends.contains (library)) << depends;
    EXPECT_TRUE (field ("Recommends").startsWith ("libjack-jackd2-0")) << field ("Recommends");
}

TEST (Package, LintianFindsNoErrorsAndNoWarnings)
{
    const auto deb = debianPackage();
    ASSERT_TRUE (deb.existsAsFile());
    // Lintian shortens long runs of the same tag unless told not to; with the limit off, a failure
    // shows every occurrence. The exit status and the printed tags are checked separately.
    const auto run = Scratch().run ("lintian --fail-on error,warning --no-tag-display-limit " + shellQuoted (deb.getFullPathName()));
    EXPECT_EQ (run.exitCode, 0) << run.out << run.err;
    EXPECT_FALSE (run.out.contains ("E: ") || run.out.contains ("W: ")) << run.out;
}

TEST (Package, InstallsExactlyTheProductsTreeWithUsualPermissions)
{
    ASSERT_TRUE (installedRoot.isDirectory());
    const auto files = filesOf (installedRoot);
    EXPECT_EQ (describe (files), describe (expectedFiles()));

    for (const auto& path : files)
    {
        // Only what lies in usr/bin is executable. The plug-ins' shared libraries are loaded, not
        // run, so they are expected at 644 like the data files.
        const bool program = path.startsWith ("usr/bin/");
        const auto run = Scratch().run ("stat -c %a " + shellQuoted (installedRoot.getChildFile (path).getFullPathName()));
        EXPECT_EQ (run.out.trim(), program ? "755" : "644") << path;
    }
}

TEST (Package, DesktopEntryIconsAndManualPagesAreValid)
{
    Scratch scratch;
    const auto inRoot = [] (const juce::String& path) { return shellQuoted (installedRoot.getChildFile (path).getFullPathName()); };

    const auto desktop = scratch.run ("desktop-file-validate " + inRoot ("usr/share/applications/wyv-tavone-bass.desktop"));
    EXPECT_EQ (desktop.exitCode, 0) << desktop.out << desktop.err;
    // The validator can print warnings and hints and still exit with 0, so its output has to be
    // empty too.
    EXPECT_TRUE (desktop.out.isEmpty()) << desktop.out;
    const auto entry = installedRoot.getChildFile ("usr/share/applications/wyv-tavone-bass.desktop").loadFileAsString();
    // The line breaks on both sides tie the match to a whole line: an Exec with arguments after
    // the name would not pass.
    EXPECT_TRUE (entry.contains ("\nExec=wyv-tavone-bass\n")) << entry;
    EXPECT_TRUE (entry.contains ("\nIcon=wyv-tavone-bass\n")) << entry;
    EXPECT_TRUE (entry.contains ("\nCategories=AudioVideo;Audio;\n")) << entry;

    for (const auto& [folder, size] : icons)
    {
        const auto icon = installedRoot.getChildFile ("usr/share/icons/hicolor/" + juce::String (folder) + "/apps/wyv-tavone-bass.png");
        EXPECT_EQ (pngSize (icon), std::make_pair (size, size)) << folder;
    }

    for (const char* page : { "usr/share/man/man1/tavone-render.1.gz", "usr/share/man/man1/wyv-tavone-bass.1.gz" })
    {
        // A fixed width keeps the formatting, and with it any warning about lines that do not fit,
        // independent of the terminal the tests run in.
        const auto man = scratch.run ("MANWIDTH=80 man --warnings -l " + inRoot (page));
        EXPECT_EQ (man.exitCode, 0) << page << "\n" << man.err;
        EXPECT_TRUE (man.err.isEmpty()) << page << "\n" << man.err;
        EXPECT_TRUE (man.out.contains ("SYNOPSIS")) << page;

        // groff formats the page a second time with all its warnings on; -z throws the formatted
        // text away, so that just the complaints on stderr are left.
        const auto groff = scratch.run ("zcat " + inRoot (page) + " | groff -ww -man -Tutf8 -z");
        EXPECT_EQ (groff.exitCode, 0) << page;
        EXPECT_TRUE (groff.err.isEmpty()) << page << "\n" << groff.err;
    }
}

TEST (Package, InstalledRendererRendersTheDemoAsTheBuildsDoesAndListsThePresets)
{
    Scratch scratch;
    const auto installed = shellQuoted (installedRoot.getChildFile ("usr/bin/tavone-render").getFullPathName());

    const auto list = scratch.run (installed + " --list-presets");
    ASSERT_EQ (list.exitCode, 0) << list.err;
    for (const auto& preset : tavone::presets::factoryPresets)
        EXPECT_TRUE (list.out.contains (preset.name)) << preset.name;

    const auto render = scratch.run (installed + " --preset 'Slap Pop' -o installed.wav");
    ASSERT_EQ (render.exitCode, 0) << render.err;
    const auto built = scratch.run (shellQuoted (TAVONE_RENDER_PROGRAM) + " --preset 'Slap Pop' -o built.wav");
    ASSERT_EQ (built.exitCode, 0) << built.err;
    // Rules out that two empty or cut-off files pass as identical. The comparison after it is byte
    // for byte, so rendering the same preset twice has to give the same samples.
    EXPECT_GT (scratch.file ("installed.wav").getSize(), 1000000);
    EXPECT_TRUE (scratch.file ("installed.wav").hasIdenticalContentTo (scratch.file ("built.wav")));
}

TEST (Package, HoldsNoPathOfTheBuildMachine)
{
    for (const auto& path : { juce::String (TAVONE_BUILD_FOLDER), juce::String (TAVONE_SOURCE_FOLDER) })
    {
        const auto run = Scratch().run ("grep -r -l -F " + shellQuoted (path) + " " + shellQuoted (installedRoot.getFullPathName()));
        // grep exits with 1 when it found nothing, 0 when it found something and 2 on an error.
        // Asking for exactly 1 also catches a tree that could not be read. -F takes the path
        // literally, since a dot in it would otherwise match any character.
        EXPECT_EQ (run.exitCode, 1) << path << " found in:\n" << run.out;
    }
}

TEST (Package, ArchiveHoldsTheSameFilesAsThePackageWithoutItsPrefix)
{
    const auto tgz = archive();
    ASSERT_TRUE (tgz.existsAsFile()) << "no single .tar.gz in " << packageFolder.getFullPathName();
    EXPECT_EQ (tgz.getFileName(), "wyv-tavone-bass-" TAVONE_PACKAGE_VERSION "-linux-" TAVONE_TARGET_ARCHITECTURE ".tar.gz");

    Scratch scratch;
    const auto unpacked = scratch.run ("tar -xzf " + shellQuoted (tgz.getFullPathName()));
    ASSERT_EQ (unpacked.exitCode, 0) << unpacked.err;

    std::set<juce::String> expected;
    // The archive starts below usr: "usr/bin/tavone-render" in the package is "bin/tavone-render"
    // here. Folders are compared along with files, so the scratch folder must hold nothing but the
    // unpacked archive at this point.
    for (const auto& path : treeOf (installedRoot.getChildFile ("usr")))
        expected.insert (path);
    EXPECT_EQ (describe (treeOf (scratch.folder)), describe (expected));

    for (const auto& path : filesOf (scratch.folder))
        EXPECT_TRUE (scratch.folder.getChildFile (path).hasIdenticalContentTo (installedRoot.getChildFile ("usr/" + path))) << path;
}

TEST (Package, RemovalTakesAwayEverythingItInstalled)
{
    const auto deb = debianPackage();
    ASSERT_TRUE (deb.existsAsFile());
    Scratch scratch;

    // No maintainer script: nothing is made on installation that the package's own list does not hold.
    const auto control = scratch.run ("dpkg-deb --ctrl-tarfile " + shellQuoted (deb.getFullPathName()) + " | tar -t");
    juce::StringArray controlFiles;
    controlFiles.addLines (control.out.trimEnd());
    controlFiles.removeString ("./");
    // Sorted because the order of the entries in the control archive does not matter. A postinst
    // or prerm script would show up here as a third name.
    controlFiles.sort (false);
    EXPECT_EQ (controlFiles.joinIntoString (" "), "./control ./md5sums");

    // Installed by dpkg into a root of its own, as on a system, then removed.
    const auto root = scratch.file ("root");
    const auto admin = root.getChildFile ("var/lib/dpkg");
    // dpkg refuses to work without its database, so the folders and an empty status file are made
    // by hand.
    for (const char* folder : { "info", "updates", "triggers" })
        admin.getChildFile (folder).createDirectory();
    admin.getChildFile ("status").create();
    // --root moves both the database and the installed files into the scratch folder. That
    // database knows no other package, so the dependencies count as missing and have to be forced.
    // The log is kept out of the system's own.
    const auto dpkg = "dpkg --root=" + shellQuoted (root.getFullPathName()) + " --log=/dev/null --force-depends ";

    const auto install = scratch.run (dpkg + "--install " + shellQuoted (deb.getFullPathName()));
    ASSERT_EQ (install.exitCode, 0) << install.out << install.err;
    const auto owned = scratch.run (dpkg + "--listfiles wyv-tavone-bass");
    juce::StringArray ownedPaths;
    ownedPaths.addLines (owned.out.trimEnd());
    for (const auto& path : filesOf (root))
    {
        if (path.startsWith ("var/lib/dpkg/"))
            continue;
        // dpkg lists absolute paths, while filesOf gives them relative to the root, hence the
        // slash in front.
        EXPECT_TRUE (ownedPaths.contains ("/" + path)) << path << " is not in the package's list";
    }
    // The loop above would also pass over an empty tree; this shows that the files did arrive.
    EXPECT_TRUE (root.getChildFile (vst3Bundle + "Contents/Resources/moduleinfo.json").existsAsFile());

    const auto purge = scratch.run (dpkg + "--purge wyv-tavone-bass");
    ASSERT_EQ (purge.exitCode, 0) << purge.out << purge.err;
    std::set<juce::String> left;
    // Folders count as well, so an empty one left behind is reported. Only var is skipped, where
    // dpkg's database stays after the purge.
    for (const auto& path : treeOf (root))
        if (! path.startsWith ("var/"))
            left.insert (path);
    EXPECT_TRUE (left.empty()) << describe (left);
}

TEST (Package, BuildingItAgainGivesTheSameFileList)
{
    const auto deb = debianPackage();
    ASSERT_TRUE (deb.existsAsFile());
    Scratch scratch;
    // -B sends the new package to the scratch folder, so the one under test is not overwritten and
    // onlyFileMatching finds just the rebuilt one.
    const auto again = scratch.run (shellQuoted (TAVONE_CPACK_COMMAND) + " -G DEB --config " + shellQuoted (TAVONE_BUILD_FOLDER "/CPackConfig.cmake")
                                    + " -B " + shellQuoted (scratch.folder.getFullPathName()));
    ASSERT_EQ (again.exitCode, 0) << again.out << again.err;
    const auto rebuilt = onlyFileMatching (scratch.folder, "*.deb");
    ASSERT_TRUE (rebuilt.existsAsFile());
    EXPECT_EQ (rebuilt.getFileName(), deb.getFileName());
    EXPECT_EQ (describe (packageListing (rebuilt)), describe (packageListing (deb)));
}

// The version of a package made from a tree in each state a source tree can be in.
TEST (Package, VersionIsAValidDebianVersionWhateverTheTreesState)
{
    Scratch scratch;
    const auto git = "git -c user.name=Test -c user.email=test@example.org -c init.defaultBranch=main ";
    const auto versionOf = [&] (const juce::String& folder)
    {
        // CMake's script mode sees only definitions given before -P, so the order of the arguments
        // matters.
        return scratch.run (shellQuoted (TAVONE_CMAKE_COMMAND) + " -DSOURCE_DIR=" + shellQuoted (scratch.file (folder).getFullPathName())
                            + " -DPROJECT_VERSION=1.2.3 -P " + shellQuoted (TAVONE_SOURCE_FOLDER "/cmake/PackageVersion.cmake"))
            .out.trim();
    };
    // The "-1" stands for the Debian revision, which makes it a full version as a package carries
    // it.
    const auto validDebianVersion = [&] (const juce::String& version)
    { return scratch.run ("dpkg --validate-version " + shellQuoted (version + "-1")).exitCode == 0; };

    struct Case
    {
        const char* state;
        const char* folder;
        juce::String setUp;
        const char* version;
    };
    // The name and address are given on the command line so that the commit works on a machine
    // where git has no user set up.
    const juce::String commitOne = git + juce::String ("init -q && touch a && ") + git + "add a && " + git + "commit -qm one";
    const Case cases[] {
        { "a source archive (no git)", "plain", "mkdir plain", "1.2.3" },
        { "a checkout without a commit", "empty", "mkdir empty && cd empty && " + juce::String (git) + "init -q", "1.2.3" },
        { "a commit after the release", "snapshot", "mkdir snapshot && cd snapshot && " + commitOne, "1.2.3+git????????.*" },
        { "the release's tagged commit", "release", "mkdir release && cd release && " + commitOne + " && " + git + "tag v1.2.3", "1.2.3" },
        { "the release with uncommitted changes", "dirty", "cp -R release dirty && echo changed > dirty/a", "1.2.3.dirty" },
        { "a snapshot with a new file", "untracked", "cp -R snapshot untracked && touch untracked/b", "1.2.3+git????????.*.dirty" },
        { "a source archive unpacked inside a checkout", "release/unpacked", "mkdir release/unpacked", "1.2.3" },
    };

    // The order of the cases matters: "dirty" is copied from "release", "untracked" from
    // "snapshot", and the last one is made inside "release". The folders stay after the loop, and
    // the comparison at the end asks for the snapshot's version again.
    for (const auto& c : cases)
    {
        const auto setUp = scratch.run (c.setUp);
        ASSERT_EQ (setUp.exitCode, 0) << c.state << ": " << setUp.err;
        const auto version = versionOf (c.folder);
        EXPECT_TRUE (version.matchesWildcard (c.version, false)) << c.state << ": " << version;
        EXPECT_TRUE (validDebianVersion (version)) << c.state << ": " << version;
    }

    // A snapshot sorts after the release it follows, so that installing it upgrades the release.
    EXPECT_EQ (scratch.run ("dpkg --compare-versions " + shellQuoted (versionOf ("snapshot") + "-1") + " gt 1.2.3-1").exitCode, 0);
}
