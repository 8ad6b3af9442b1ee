// A folder's member names come from whoever made the KEVA file, so each is
// checked before anything is made under it, by the rule of a recorded
// name made stricter: the folder's own name, a '/', then parts separated by
// '/', none of them empty, "." or "..", and no '\' or ':' anywhere; a
// folder's name ends in '/'. The folder itself is its name and a '/' alone.
#pragma once

#include "runtime/text.h"

namespace selfextract {

/// The path of member Name below Folder, Name cut after it (a folder's last
/// '/' dropped): "" for the folder itself, null for a name that breaks the
/// rule. IsFolder says whether the member is a folder.
const char* PathBelow(char* Name, const runtime::Text& Folder, bool IsFolder);

}  // namespace selfextract
