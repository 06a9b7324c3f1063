// The releases the upgrade ladder knows and the baseline files that make
// each one, as the ledger machines/schemas/README.md lists them in its
// section "Releases and their baselines": one table row a release, in
// ladder order, "| <group> | <release> | `<file>` |", and last the target
// release with the group "target".
//
// The database of a ladder release is its chain: the files of every release
// from the oldest up to it, each once, in ladder order (each later file
// holds what changed since the one before it). The target's file is whole
// and makes the target alone.
#pragma once
#include <string>
#include <vector>

namespace svtool {

struct LadderRelease {
  int group = 0;         // 1 to 18; 0 for the target
  std::string release;   // "03.03.06.02"
  std::string baseline;  // its file, "03.03.06.00.sql"
};

class ReleaseLedger {
 public:
  // Reads <folder>/README.md and checks the table: releases in ascending
  // order, group numbers that only grow, the first release of a group with
  // a file of its own, every other release with its own file or the one of
  // the release before it, and every file present.
  static bool Read(const std::string& folder, ReleaseLedger* ledger, std::string* error);
  // Whether <folder> is a ledger's: its README.md carries the section of
  // the releases (any other README is no ledger, whatever lies beside it).
  static bool IsLedger(const std::string& folder);

  const std::string& Folder() const { return folder_; }
  // The 52 ladder releases and last the target.
  const std::vector<LadderRelease>& Releases() const { return releases_; }
  const LadderRelease& Target() const { return releases_.back(); }
  // The release of that name, or null.
  const LadderRelease* Find(const std::string& release) const;
  // The full paths of the files that make `release`, in order.
  std::vector<std::string> Chain(const std::string& release) const;
  // The releases served first by a baseline file, in ladder order (each
  // file once): the order of the chain.
  std::vector<const LadderRelease*> Baselines() const;

 private:
  std::string folder_;
  std::vector<LadderRelease> releases_;
};

// The release schemas of the source tree (machines/schemas).
std::string SourceSchemaFolder();

// Release texts compared group by group as numbers ("04.01.10.00" after
// "04.01.09.00"): -1, 0 or 1.
int CompareReleases(const std::string& a, const std::string& b);

}  // namespace svtool
