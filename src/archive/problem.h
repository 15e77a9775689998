// What went wrong with the archive, as a value: what kind of trouble, which
// file, a detail and the system's error number. The archive layer says
// nothing in any language; the program's layers turn a Problem into their
// own words. A default Problem is success and costs nothing.
#pragma once

#include <ostream>
#include <string>
#include <utility>

namespace tabula::archive {

enum class ProblemKind {
  kNone,
  // Opening or reading a set.
  kEmpty,              // no player file and no key file at all
  kMissing,            // file() is not there
  kUnreadable,         // file() cannot be opened or read: system_error()
  kDamaged,            // file() is not what it should be: detail()
  kCountMismatch,      // the player file holds detail() records, the keys count others
  kOtherList,          // the player file is another list of as many players
  kEdited,             // the player file was changed since its keys were built
  kMixedSet,           // the files are not of one set: file() belongs to another
  kInterruptedCommit,  // a commit was left half done and could not be completed
  // Writing a set.
  kTooManyPlayers,     // detail(): how many
  kNotWritten,         // file() could not be created or written: system_error()
  kNotReplaced,        // the commit failed before anything was replaced
  kPartlyReplaced,     // the commit failed midway: the next opening completes it
  kNotDurable,         // the new set is in place but its folder could not be synced
  kBusy,               // another writer holds the folder
  kCancelled,
};

class [[nodiscard]] Problem {
 public:
  Problem() = default;
  Problem(ProblemKind kind, std::string file, std::string detail = "", int system_error = 0)
      : kind_(kind), file_(std::move(file)), detail_(std::move(detail)),
        system_error_(system_error) {}

  bool ok() const { return kind_ == ProblemKind::kNone; }
  ProblemKind kind() const { return kind_; }
  const std::string& file() const { return file_; }
  const std::string& detail() const { return detail_; }
  int system_error() const { return system_error_; }

 private:
  ProblemKind kind_ = ProblemKind::kNone;
  std::string file_;
  std::string detail_;
  int system_error_ = 0;
};

// "kind FILE (detail, error N)", for logs and test failures; never shown to
// users, whose words the program's layers make.
inline std::ostream& operator<<(std::ostream& out, const Problem& problem) {
  return out << "problem " << static_cast<int>(problem.kind()) << " " << problem.file() << " ("
             << problem.detail() << ", error " << problem.system_error() << ")";
}

}  // namespace tabula::archive
