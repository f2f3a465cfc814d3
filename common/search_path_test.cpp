// The settings file and help texts as an installed program finds them: the program
// directory first, then the user's and the system's configuration, or the share directory.
#include "common/search_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "common/settings.h"
#include "platform/system_names.h"
#include "tests/support/env_var.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

void write_settings(const std::string& path, unsigned char port, std::size_t size = 7) {
  std::vector<unsigned char> bytes(size, 0);
  if (size > 4) bytes[4] = port;
  write_bytes(path, bytes);
}

TEST(SettingsSearch, ProgramDirectoryThenUserThenSystem) {
  TempDir program, user, system;
  const std::vector<std::string> dirs = {program.path().string(), user.path().string(),
                                         system.path().string()};
  EXPECT_FALSE(find_settings_file(dirs));
  EXPECT_EQ(load_settings_progradio(find_settings_file(dirs)).port, 1);

  write_settings(system.file("RVXCNV.OVR"), 2);
  auto found = find_settings_file(dirs);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, system.file("RVXCNV.OVR"));
  EXPECT_FALSE(found->in_program_dir);
  EXPECT_EQ(load_settings_maint(found).port, 2);
  EXPECT_EQ(load_settings_progradio(found).port, 2);

  write_settings(user.file("rvxcnv.ovr"), 1);  // any letter case, as beside the program
  found = find_settings_file(dirs);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, user.file("rvxcnv.ovr"));
  EXPECT_EQ(load_settings_progradio(found).port, 1);

  // The file beside the program wins, and each program keeps its rule for it: maint wants
  // exactly 7 bytes, progradio takes the first 7 of a longer file.
  write_settings(program.file("RVXCNV.OVR"), 2, 8);
  found = find_settings_file(dirs);
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->in_program_dir);
  EXPECT_EQ(load_settings_maint(found).port, 1);
  EXPECT_EQ(load_settings_progradio(found).port, 2);
}

// progradio's port from `dirs`, read by a user who cannot write the files: as root the
// lookup runs in a child that has dropped to nobody.
int port_as_user(const std::vector<std::string>& dirs) {
  if (::geteuid() != 0) return load_settings_progradio(find_settings_file(dirs)).port;
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    ::_exit(load_settings_progradio(find_settings_file(dirs)).port);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SettingsSearch, ReadOnlyFileCountsOnlyBesideTheProgram) {
  TempDir program, system;
  for (const TempDir* d : {&program, &system}) ::chmod(d->path().c_str(), 0755);
  write_settings(system.file("RVXCNV.OVR"), 2);
  ::chmod(system.file("RVXCNV.OVR").c_str(), 0444);
  const std::vector<std::string> dirs = {program.path().string(), system.path().string()};
  EXPECT_EQ(port_as_user(dirs), 2);  // /etc/rvx is not the user's to write

  write_settings(program.file("RVXCNV.OVR"), 2);
  ::chmod(program.file("RVXCNV.OVR").c_str(), 0444);
  EXPECT_EQ(port_as_user(dirs), 1);  // beside the program it must open for update, as always
}

TEST(SettingsSearch, FifoOrDirectoryAsSettingsFileGivesDefaultsWithoutWaiting) {
  TempDir program, user;
  ASSERT_EQ(::mkfifo(user.file("RVXCNV.OVR").c_str(), 0644), 0);
  fs::create_directory(program.file("sub"));
  const std::vector<std::string> dirs = {user.path().string()};
  EXPECT_EQ(load_settings_progradio(find_settings_file(dirs)).port, 1);
  EXPECT_EQ(load_settings_maint(find_settings_file(dirs)).port, 1);
  fs::create_directory(program.file("RVXCNV.OVR"));
  const std::vector<std::string> dir_first = {program.path().string()};
  EXPECT_EQ(load_settings_progradio(find_settings_file(dir_first)).port, 1);
  EXPECT_EQ(load_settings_maint(find_settings_file(dir_first)).port, 1);
}

TEST(SettingsSearch, UserDirectoryFollowsXdgConfigHomeThenHome) {
  {
    EnvVar xdg("XDG_CONFIG_HOME", "/x/conf");
    EnvVar home("HOME", "/home/tech");
    EXPECT_EQ(user_config_directory(), "/x/conf/rvx");
    EXPECT_EQ(settings_directories("/opt/rvx"),
              (std::vector<std::string>{"/opt/rvx", "/x/conf/rvx", "/etc/rvx"}));
  }
  {
    EnvVar xdg("XDG_CONFIG_HOME", "relative/conf");  // not absolute: ignored
    EnvVar home("HOME", "/home/tech");
    EXPECT_EQ(user_config_directory(), "/home/tech/.config/rvx");
  }
  {
    EnvVar xdg("XDG_CONFIG_HOME", nullptr);
    EnvVar home("HOME", nullptr);
    EXPECT_EQ(user_config_directory(), "");
    EXPECT_EQ(settings_directories("/opt/rvx"), (std::vector<std::string>{"/opt/rvx", "/etc/rvx"}));
  }
}

TEST(HelpSearch, ProgramDirectoryThenTheShareDirectoryBesideIt) {
  TempDir root;
  const std::string bin = root.file("bin");
  fs::create_directories(bin);
  const std::string installed = root.file("share/rvx/help");
  EXPECT_EQ(find_help_directory(bin), bin + folder_separator() + "HELP");  // neither: where a user looks first
  EXPECT_EQ(help_directories(bin).at(1), installed);

  fs::create_directories(installed);
  EXPECT_EQ(find_help_directory(bin), installed);

  fs::create_directories(bin + "/help");  // any letter case beside the program wins
  EXPECT_EQ(find_help_directory(bin), bin + folder_separator() + "help");
}

}  // namespace
