// A folder travels in a KEVA file as a POSIX tar stream (docs/format.md,
// section 10): ustar headers, a pax extended header before a member only
// where ustar's fields are too small, the folder NAME/ first and every
// folder before what it holds. This file holds the member record and the
// rules that the writer and the reader share: the names and the link
// targets a member may have.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace keva {

/// The tar's block: headers and data are padded to it.
inline constexpr uint64_t TarBlock = 512;

/// The longest name of the folder itself: NAME.tar is then within the 79
/// bytes a self-extractor's file layer takes.
inline constexpr size_t MaxFolderNameBytes = 75;

enum class MemberType : char { File = '0', Link = '2', Folder = '5' };

/// One member of the tar: its name ("NAME/sub/file", a folder's with a
/// trailing '/'), kind, permission bits, time, size and link target.
struct TarMember {
  std::string name;
  MemberType type = MemberType::File;
  uint32_t mode = 0;   ///< st_mode & 07777; the tar keeps & 0777, the permission bits
  int64_t mtime = 0;   ///< seconds since 1970
  uint64_t size = 0;   ///< bytes of a file; 0 for folders and links
  std::string target;  ///< a link's target
};

/// Why name, a member's name (a folder's with its trailing '/'), may not be
/// stored or extracted, or empty when it may: every component non-empty and
/// neither "." nor "..", no '\\' or ':', and no byte 0.
std::string UnsafeMemberName(const std::string& name);

/// Whether the symbolic link named link (a member name) with target stays
/// inside the folder: target relative, and, resolved from the link's
/// folder, no ".." above the folder NAME and every component before the
/// last a folder (isFolder, given a member name without its '/', says which
/// names are folders, never links).
bool LinkStaysInside(const std::string& link, const std::string& target,
                     const std::function<bool(const std::string&)>& isFolder);

/// The handle of the folder that holds member (NAME/...; a folder's with or
/// without its '/') in the folder root, which stands for NAME: entered
/// folder by folder from root, never through a link. *leaf gets the last
/// component. A negative value, with errno, when a folder cannot be entered.
int OpenFolderOfMember(int root, const std::string& member, std::string* leaf);

/// The bytes a member takes in the tar: its pax header, if it needs one, its
/// header and its data, each padded to the block.
uint64_t MemberBytes(const TarMember& m);

/// The bytes of a whole tar whose members take membersBytes: with the two
/// zero blocks at its end. tar pads its output further, to a record of 20
/// blocks, for tapes; every reader takes a tar without that, and the KEVA
/// format, whose longest reference is short, would pay some 500 bytes for
/// the zeros of a small folder.
uint64_t TarBytes(uint64_t membersBytes);

/// A member's line in a listing, as `tar tv` gives it: mode, owner, size,
/// time, name and, for a link, " -> target".
std::string ListingLine(const TarMember& m);

}  // namespace keva
