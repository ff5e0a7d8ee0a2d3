// Drive addressing: every file the page names is a drive letter plus name
// segments (`DrivePath`). Drive "C" is the root file system, further letters
// are mounted volumes; network shares ("\\server\share") get pseudo letters
// counting down from Z, kept in "unc-shares.json". Resolution turns a
// `DrivePath` into an absolute path; location turns an absolute path back.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace penwick {

struct DriveInfo {
  std::string id;  // one upper-case letter
  std::string root;
  std::string label;
  std::string kind;  // "removable", "fixed", "cdrom", "ram", "network"
};

struct DrivePath {
  std::string drive;
  std::vector<std::string> path;
};

// Where drives come from: the mount table, or a test's table of folders.
class DriveSource {
 public:
  virtual ~DriveSource() = default;
  // The local drives in letter order.
  virtual std::vector<DriveInfo> local_drives() = 0;
  // Whether the system has something mounted at that letter outside the list.
  virtual bool probe(char letter) = 0;
};
std::shared_ptr<DriveSource> system_drives();
// Letters mapped to folders, each "fixed" with the folder's name as label.
std::shared_ptr<DriveSource> drive_table_source(std::vector<std::pair<char, std::string>> letters);

// The drive and share tables of `AppState`, each behind its own lock; the
// drive table's lock is always taken before the share table's.
class Drives {
 public:
  Drives(std::shared_ptr<DriveSource> source, std::optional<std::string> data_dir)
      : source_(std::move(source)), data_dir_(std::move(data_dir)) {}

  // Absolute path, or the error sentence.
  std::variant<std::string, std::string> resolve(const std::string& drive, const std::vector<std::string>& path);
  std::vector<DriveInfo> enumerate();
  std::variant<DrivePath, std::string> locate(const std::string& text);

 private:
  void load_shares_locked();
  void save_shares_locked();
  std::shared_ptr<DriveSource> source_;
  std::optional<std::string> data_dir_;
  std::mutex drives_mutex_;
  std::vector<std::pair<char, std::string>> drives_;  // letter to root
  std::mutex shares_mutex_;
  bool shares_loaded_ = false;
  std::vector<std::pair<char, std::string>> shares_;  // letter to share root, letter order
};

// "\\server\share" of a share path (either slash), or none.
std::optional<std::string> unc_share_root(const std::string& text);
// Whether a folder of this system can hold the segment as a name; resolving refuses any other with "Invalid name: {segment}".
bool valid_segment(const std::string& segment);

}  // namespace penwick
