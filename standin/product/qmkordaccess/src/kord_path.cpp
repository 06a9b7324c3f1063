/*
 * Maps a KORD name to a Windows path: names with a drive letter pass unchanged, and others go
 * under kKordRoot.
 */
#include "record_file_format.h"

namespace qmkord {

std::u16string KordWindowsPath(const std::u16string& name) {
  bool hasDrive = name.size() >= 2 && name[1] == u':';
  if (hasDrive) return name;
  std::u16string path = kKordRoot;
  if (name.empty() || name[0] != u'\\') path += u'\\';
  return path + name;
}

}  // namespace qmkord
