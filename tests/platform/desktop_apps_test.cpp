/*
 * Tests how desktop entry files become launchable programs. parseDesktopEntry keeps visible
 * applications that have an Exec line, and execArguments splits that line into arguments with the
 * file as one element. launchArguments wraps terminal programs, and installedApplications merges
 * application folders found through the XDG variables.
 */
#include "platform/desktop_apps.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace orvanex {
namespace {

using Args = std::vector<std::string>;

TEST(DesktopApps, ExecLinesGiveTheFileAsOneArgumentWhateverItHolds) {
    // A file name with spaces, quotes and shell characters cannot become a command.
    const std::string file = "/média/a b/\"x\"; rm -rf ~ $(id).txt";
    // %U, %f and %F give the file once even when repeated, while %i, %c and %k are dropped. %%
    // gives a literal percent, a line with no field code gets the file appended, and an
    // unterminated quote gives an empty vector.
    const struct {
        const char* exec;
        Args expected;
    } cases[] = {
        {"eog %U", {"eog", file}},
        {"gimp-2.10 %f", {"gimp-2.10", file}},
        {"\"/opt/My App/run\" --open %F", {"/opt/My App/run", "--open", file}},
        {"vlc --started-from-file %U %U", {"vlc", "--started-from-file", file}},
        {"tool --icon %i %c %k %f", {"tool", "--icon", file}},
        {"echo 100%% %f", {"echo", "100%", file}},
        {"sh -c \"echo \\\"hi\\\"\"", {"sh", "-c", "echo \"hi\"", file}},  // no field code
        {"  spaced\t  %f  ", {"spaced", file}},
        {"broken \"quote %f", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(execArguments(c.exec, file), c.expected) << c.exec;
}

TEST(DesktopApps, OnlyVisibleApplicationsWithACommandAreEntries) {
    // Name takes the unlocalized value, Exec comes from the main group and not the action group,
    // and the trailing semicolon adds no empty MIME type.
    const auto app = parseDesktopEntry(
        "[Desktop Entry]\nType=Application\nName=Visionneuse\nName[en]=Viewer\nIcon=eog\n"
        "Exec=eog %U\nMimeType=image/png;image/jpeg;\n\n[Desktop Action new]\nExec=other\n",
        "eog.desktop");
    ASSERT_TRUE(app);
    EXPECT_EQ(app->name, "Visionneuse");
    EXPECT_EQ(app->exec, "eog %U");
    EXPECT_EQ(app->mimeTypes, (Args{"image/png", "image/jpeg"}));
    // A Link type, NoDisplay=true and a missing Exec each give no entry.
    EXPECT_FALSE(parseDesktopEntry("[Desktop Entry]\nType=Link\nName=x\nExec=x\n", "a"));
    EXPECT_FALSE(parseDesktopEntry(
        "[Desktop Entry]\nType=Application\nName=x\nExec=x\nNoDisplay=true\n", "b"));
    EXPECT_FALSE(parseDesktopEntry("[Desktop Entry]\nType=Application\nName=x\n", "c"));
}

TEST(DesktopApps, TerminalProgramsRunInTheDesktopsTerminal) {
    const auto top = parseDesktopEntry(
        "[Desktop Entry]\nType=Application\nName=Top\nExec=htop --tree %f\nTerminal=true\n",
        "htop.desktop");
    ASSERT_TRUE(top);
    EXPECT_TRUE(top->terminal);
    const auto viewer = parseDesktopEntry(
        "[Desktop Entry]\nType=Application\nName=V\nExec=eog %U\nTerminal=false\n", "v");
    ASSERT_TRUE(viewer);
    EXPECT_FALSE(viewer->terminal);
    const std::string file = "/tmp/a b; ls.txt";
    // A terminal program without a terminal path gives an empty vector, while a non-terminal
    // program ignores any terminal path.
    const struct {
        const DesktopApp& app;
        std::string terminal;
        Args expected;
    } cases[] = {
        // The program and its arguments after -e, one argument each: no shell line.
        {*top,
         "/usr/bin/x-terminal-emulator",
         {"/usr/bin/x-terminal-emulator", "-e", "htop", "--tree", file}},
        {*top, "", {}},  // no terminal: it cannot start
        {*viewer, "", {"eog", file}},
        {*viewer, "/usr/bin/x-terminal-emulator", {"eog", file}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(launchArguments(c.app, file, c.terminal), c.expected) << c.app.name;
}

TEST(DesktopApps, TheUsersEntryHidesTheSystemsOfTheSameId) {
    test::TempDir dir;
    test::writeTextFile(dir.path() / "home/applications/viewer.desktop",
                        "[Desktop Entry]\nType=Application\nName=Mine\nExec=mine %f\n");
    test::writeTextFile(dir.path() / "sys/applications/viewer.desktop",
                        "[Desktop Entry]\nType=Application\nName=System\nExec=sys %f\n");
    test::writeTextFile(dir.path() / "sys/applications/kde/editor.desktop",
                        "[Desktop Entry]\nType=Application\nName=Editor\nExec=ed %f\n");
    // Points both variables at the temporary tree, and clears them after the call.
    setenv("XDG_DATA_HOME", (dir.path() / "home").c_str(), 1);
    setenv("XDG_DATA_DIRS", (dir.path() / "sys").c_str(), 1);
    const auto apps = installedApplications();
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_DATA_DIRS");
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0].name, "Editor");
    // An entry in a subfolder gets an id joining folder and file with a dash, and the user's
    // viewer.desktop replaces the system one.
    EXPECT_EQ(apps[0].id, "kde-editor.desktop");
    EXPECT_EQ(apps[1].name, "Mine");
}

}  // namespace
}  // namespace orvanex
