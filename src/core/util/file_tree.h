// Whole folder trees.
#pragma once

#include <string_view>

namespace util {

// Deletes a folder with everything in it. Links are removed, never
// followed: a link inside, and the folder itself when it is one. True only when nothing of the tree is left; a missing folder
// counts as deleted.
bool delete_folder_tree(std::string_view folder);

}  // namespace util
