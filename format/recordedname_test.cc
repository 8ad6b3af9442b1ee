#include "format/recordedname.h"

#include <gtest/gtest.h>

#include <string>

namespace format {
namespace {

runtime::Text TextOfBytes(const std::string& S) {
  runtime::Text T;
  for (char C : S) runtime::AppendChar(T, static_cast<uint8_t>(C));
  return T;
}

// Each name with its fault where the system takes names as they are
// (Linux) and where Windows or DOS makes the file.
TEST(FaultOfName, RefusesNamesThatLeaveTheFolderNameOneOrThatTheSystemWouldChange) {
  using F = NameFault;
  struct Case {
    std::string Name;
    NameFault Here, OnWindows;
  } Cases[] = {
      {"", F::None, F::None},  // standard output
      {"hej.txt", F::None, F::None},
      {"sub/dir/hej.txt", F::None, F::None},
      {"sub\\hej.txt", F::None, F::None},
      {"..hej", F::None, F::None},
      {"a/...b/c", F::None, F::None},
      {"./hej.txt", F::None, F::None},
      {"sub/./hej", F::None, F::None},
      {"/etc/passwd", F::Absolute, F::Absolute},
      {"\\windows\\hej", F::Absolute, F::Absolute},
      {"C:hej.txt", F::DriveLetter, F::DriveLetter},
      {"c:\\hej.txt", F::DriveLetter, F::DriveLetter},
      {"z:", F::DriveLetter, F::DriveLetter},
      {"..", F::ParentFolder, F::ParentFolder},
      {"../hej", F::ParentFolder, F::ParentFolder},
      {"a/../../hej", F::ParentFolder, F::ParentFolder},
      {"a/..", F::ParentFolder, F::ParentFolder},
      {"a\\..\\hej", F::ParentFolder, F::ParentFolder},
      {"..\\hej", F::ParentFolder, F::ParentFolder},
      {"a/..\\b", F::ParentFolder, F::ParentFolder},
      {std::string("ok\0/etc/passwd", 15), F::None, F::None},  // created as "ok"
      {std::string("ok\0/../x", 8), F::None, F::None},  // the ".." after the NUL is never used
      {std::string("../x\0", 5), F::ParentFolder, F::ParentFolder},
      {std::string(76, 'a') + "/../x", F::ParentFolder,
       F::ParentFolder},  // the first 79 end in ".."
      // Names of folders: no file can be made under them.
      {".", F::Folder, F::Folder},
      {"a/", F::Folder, F::Folder},
      {"a\\", F::Folder, F::Folder},
      {"a/.", F::Folder, F::Folder},
      {std::string(77, 'a') + "/../../x", F::Folder, F::Folder},  // the first 79: "aaa.../."
      // What Windows and DOS would change or misread: a colon anywhere ...
      {"1:hej", F::None, F::Colon},  // no drive letter
      {"ab:c", F::None, F::Colon},
      {"f.txt:stream", F::None, F::Colon},
      {"sub:x/f", F::None, F::Colon},
      // ... a part that ends in a dot or a blank ...
      {"file.", F::None, F::ChangedEnd},
      {"file ", F::None, F::ChangedEnd},
      {"hej..", F::None, F::ChangedEnd},
      {"...", F::None, F::ChangedEnd},  // to Windows, "..": out of the folder
      {"sub\\.. \\up.txt", F::None, F::ChangedEnd},
      {"sub/.../up.txt", F::None, F::ChangedEnd},
      {"dir./f", F::None, F::ChangedEnd},
      {"dir /f", F::None, F::ChangedEnd},
      {".hej", F::None, F::None},
      {" hej", F::None, F::None},
      // ... and a device's name, in any case, with or without an extension.
      {"CON", F::None, F::Device},
      {"con.txt", F::None, F::Device},
      {"Nul", F::None, F::Device},
      {"sub/aux.c", F::None, F::Device},
      {"prn/x", F::None, F::Device},
      {"COM1", F::None, F::Device},
      {"lpt9.log", F::None, F::Device},
      {"CON .txt", F::None, F::Device},
      {"conin$", F::None, F::Device},
      {"CONOUT$.x", F::None, F::Device},
      {"COM0", F::None, F::None},
      {"COM10", F::None, F::None},
      {"LPT", F::None, F::None},
      {"CONSOLE", F::None, F::None},
      {"CO", F::None, F::None},
      {"xCON", F::None, F::None},
      {"conin", F::None, F::None},
      {"nul_file", F::None, F::None},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(FaultOfName(TextOfBytes(C.Name), false), C.Here) << C.Name;
    EXPECT_EQ(FaultOfName(TextOfBytes(C.Name), true), C.OnWindows) << C.Name;
    EXPECT_EQ(IsSafeName(TextOfBytes(C.Name)),
              (runtime::WindowsNames ? C.OnWindows : C.Here) == F::None)
        << C.Name;
  }
}

}  // namespace
}  // namespace format
