// How a save makes the second name (hard link) of the file it replaces.
// Some volumes take no links at all (FAT32, exFAT, most network shares)
// and a file takes at most 1023 names on NTFS, but the test machines'
// volumes always take one: a test puts in a maker that refuses, and puts
// the system's back.
#pragma once

#include <string>

namespace util::detail {

// Makes `link` a second name of `existing`; false with the thread's last
// error set as CreateHardLinkW sets it.
using LinkMaker = bool (*)(const std::wstring& link, const std::wstring& existing);
// Returns the previous maker; null puts the system's back.
LinkMaker set_link_maker(LinkMaker maker);

}  // namespace util::detail
