#include "tonewright/app/store/banks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <system_error>

#include "base/files/files.h"
#include "base/json/reader.h"
#include "base/json/writer.h"
#include "base/text/text.h"
#include "tonewright/app/qelpack/sealed.h"
#include "tonewright/app/qelpatch/patch_text.h"
#include "tonewright/app/store/tree.h"
#include "tonewright/app/store/walks.h"

namespace tonewright {

namespace fs = std::filesystem;
namespace json = tramsel::base::json;
namespace text = tramsel::base::text;

namespace {

constexpr std::uint64_t kMaxPicture = 41943040;
constexpr std::uint64_t kMaxManifest = 1u << 20;
// A header at its limit, the frame, and a body at the reader's limit stored
// without compression: no soundbank the reader opens is larger.
constexpr std::uint64_t kMaxSoundbankFile = 8 + sealed::kMaxHeaderLine + 1 + 32 + 536870912ull + 536870912ull / 256 + 1024;
// Folder links can form cycles; no library tree is this deep.
constexpr int kMaxDepth = 64;

template <class T>
BankResult<T> refuse(std::string s) {
  return {std::nullopt, std::move(s)};
}

struct FileRead {
  std::vector<std::uint8_t> bytes;
  int error = 0;
  bool too_large = false;
};

// Reads a whole file whose size is checked first, never more than `limit` bytes.
FileRead read_bounded(const fs::path& path, std::uint64_t limit) {
  FileRead r;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    r.error = errno;
    return r;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    r.error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    r.error = EISDIR;
  } else if (static_cast<std::uint64_t>(st.st_size) > limit) {
    r.too_large = true;
  } else {
    r.bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < r.bytes.size()) {
      const ssize_t n = ::read(fd, r.bytes.data() + got, r.bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        r.error = errno;
        break;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    r.bytes.resize(got);
  }
  ::close(fd);
  return r;
}

std::string trimmed(std::string_view s) { return std::string(text::trim_unicode_space(s)); }
bool blank(std::string_view s) { return text::trim_unicode_space(s).empty(); }

std::string lower_extension(const fs::path& p) { return text::ascii_lower(extension_of(p)); }

void collect(const fs::path& folder, std::optional<std::string_view> filter, const std::string& prefix,
             std::vector<BankPatch>& into, int depth, std::optional<std::string>& error) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    error = display_path(folder) + ": " + ec.message();
    return;
  }
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::directory_entry& e = *it;
    std::error_code sec;
    if (e.is_directory(sec)) {
      if (depth >= kMaxDepth) continue;
      const std::string raw = e.path().filename().string();
      const std::string name = text::is_valid_utf8(raw) ? raw : std::string();
      if (filter && !text::equals_ascii_nocase(name, *filter)) continue;
      collect(e.path(), std::nullopt, prefix.empty() ? name : prefix + "/" + name, into, depth + 1, error);
      if (error) return;
    } else if (extension_of(e.path()) == kPatchExtension) {
      PatchFileRead r = read_patch_file(e.path());
      if (!r) continue;
      into.push_back({r.record.name, prefix.empty() ? r.record.category : prefix, r.record.mood, r.record.designer,
                      r.record.params});
    }
  }
}

std::string write_error(const fs::path& p, int e) { return system_error_text(display_path(p), e); }

// Whether `folder` is the bank folder an earlier import of `bank_name` made.
bool is_bank_folder_of(const fs::path& folder, std::string_view bank_name) {
  std::error_code ec;
  if (fs::symlink_status(folder, ec).type() != fs::file_type::directory) return false;
  if (fs::symlink_status(folder / "bank.json", ec).type() != fs::file_type::regular) return false;
  FileRead m = read_bounded(folder / "bank.json", kMaxManifest);
  if (m.error || m.too_large) return false;
  auto v = json::parse(std::string_view(reinterpret_cast<const char*>(m.bytes.data()), m.bytes.size()));
  if (!v || !v->is_object()) return false;
  const json::Value* name = v->find("name");
  return name && name->is_string() && name->as_string() == bank_name;
}

// Removes the patch files an import of this bank wrote (origin "qel", bank
// label below "Users/<label>"), and the sub-folders that leaves empty. Links
// are never followed.
void sweep_bank_patches(const fs::path& folder, const std::string& bank_field, int depth) {
  std::error_code ec;
  std::vector<fs::path> folders;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    const fs::file_type t = it->symlink_status(sec).type();
    if (t == fs::file_type::directory) {
      folders.push_back(it->path());
    } else if (t == fs::file_type::regular && extension_of(it->path()) == kPatchExtension) {
      PatchFileRead r = read_patch_file(it->path());
      if (r && r.record.origin == "qel" &&
          (r.record.bank == bank_field || r.record.bank.starts_with(bank_field + "/"))) {
        std::error_code rec;
        fs::remove(it->path(), rec);
      }
    }
  }
  if (depth >= kMaxDepth) return;
  for (const fs::path& sub : folders) {
    sweep_bank_patches(sub, bank_field, depth + 1);
    std::error_code eec;
    if (fs::is_empty(sub, eec) && !eec) fs::remove(sub, eec);
  }
}

std::string pad4(std::uint64_t i) {
  std::string s = std::to_string(i);
  if (s.size() < 4) s.insert(0, 4 - s.size(), '0');
  return s;
}

std::string strip_prefixes(std::string s) {
  for (std::string_view p : {std::string_view("data:image/jpeg;base64,"), std::string_view("data:image/png;base64,")})
    while (s.starts_with(p)) s.erase(0, p.size());
  return s;
}

BankResult<std::vector<std::uint8_t>> read_soundbank_file(std::string_view path, const PathGate& may_read) {
  using R = std::vector<std::uint8_t>;
  if (lower_extension(fs::path(std::string(path))) != "qel") return refuse<R>("not a .qel soundbank: " + std::string(path));
  if (may_read)
    if (auto refusal = may_read(fs::path(std::string(path)))) return refuse<R>(*refusal);
  FileRead f = read_bounded(fs::path(std::string(path)), kMaxSoundbankFile);
  if (f.error) return refuse<R>(system_error_text(path, f.error));
  if (f.too_large) return refuse<R>(std::string(path) + ": the file is too large to be a soundbank");
  return {std::move(f.bytes), {}};
}

}  // namespace

// ---- gathering ----

std::optional<std::string> collect_bank_patches(const fs::path& folder, std::optional<std::string_view> filter,
                                                const std::string& prefix, std::vector<BankPatch>& into) {
  std::optional<std::string> error;
  collect(folder, filter, prefix, into, 0, error);
  return error;
}

BankResult<Soundbank> bank_from_folder(const fs::path& root, std::string name, BankKind kind, std::string owner,
                                       std::optional<std::string_view> filter) {
  Soundbank bank;
  if (auto e = collect_bank_patches(root, filter, "", bank.patches)) return refuse<Soundbank>(*e);
  std::stable_sort(bank.patches.begin(), bank.patches.end(),
                   [](const BankPatch& a, const BankPatch& b) { return a.name < b.name; });
  bank.name = std::move(name);
  bank.owner = std::move(owner);
  bank.kind = kind;
  return {std::move(bank), {}};
}

std::string bank_category_for_patch(std::string_view bank, std::string_view own_category) {
  if (bank.starts_with("Users/")) {
    const std::string_view rest = bank.substr(6);
    const std::size_t slash = rest.find('/');
    if (slash != std::string_view::npos) {
      const std::string_view tail = rest.substr(slash + 1);
      if (!blank(tail)) return std::string(tail);
    }
  }
  return std::string(own_category);
}

std::vector<std::string> split_category_path(std::string_view category) {
  std::vector<std::string> out;
  while (true) {
    const std::size_t slash = category.find('/');
    const std::string_view piece = text::trim_unicode_space(category.substr(0, slash));
    if (!piece.empty()) out.push_back(safe_name(piece));
    if (slash == std::string_view::npos) break;
    category.remove_prefix(slash + 1);
  }
  return out;
}

// ---- bank folders ----

std::string data_url(std::string_view mime, std::span<const std::uint8_t> bytes) {
  return "data:" + std::string(mime) + ";base64," + base64_encode(bytes);
}

BankResult<BankFolderWrite> write_bank_folder(const fs::path& users_root, const Soundbank& bank) {
  using R = BankFolderWrite;
  const std::string base = safe_name(bank.name);
  fs::path folder;
  std::string label;
  for (int n = 1;; ++n) {
    const std::string folder_name = n == 1 ? base : base + " " + std::to_string(n);
    folder = users_root / folder_name;
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(folder, ec);
    // A folder holding no patch file has nothing an import could destroy.
    if (!fs::exists(st) || is_bank_folder_of(folder, bank.name) ||
        (st.type() == fs::file_type::directory && count_patch_files(folder) == 0)) {
      // Patches name the folder they lie in (not the bank's raw name, which
      // may hold "/"), so the browser and a later export find the bank.
      label = folder_name;
      break;
    }
    if (n >= 999) return refuse<R>(display_path(users_root / base) + ": no free folder name for this bank");
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return refuse<R>(display_path(folder) + ": " + ec.message());

  std::optional<std::vector<std::uint8_t>> cover;
  std::string_view cover_mime;
  if (bank.cover) {
    cover = base64_decode(*bank.cover);
    if (cover) {
      auto mime = picture_mime_type(*cover);
      if (mime) cover_mime = *mime;
      else cover.reset();
    }
  }
  fs::remove(folder / "cover.jpg", ec);
  fs::remove(folder / "cover.png", ec);
  if (cover) {
    const fs::path p = folder / (cover_mime == "image/png" ? "cover.png" : "cover.jpg");
    const std::string_view bytes(reinterpret_cast<const char*>(cover->data()), cover->size());
    if (int e = tramsel::base::files::write_atomically(p.string(), bytes)) return refuse<R>(write_error(p, e));
  }
  json::Value manifest = json::Value::object();
  manifest.set("author", json::Value(bank.author));
  manifest.set("description", json::Value(bank.description));
  manifest.set("name", json::Value(bank.name));
  manifest.set("patches", json::Value(static_cast<unsigned long long>(bank.patches.size())));
  const fs::path manifest_path = folder / "bank.json";
  if (int e = tramsel::base::files::write_atomically(manifest_path.string(), json::write_compact(manifest)))
    return refuse<R>(write_error(manifest_path, e));
  if (bank.legal) {
    std::string terms = bank.name + "\n\n";
    if (!blank(bank.description)) terms += trimmed(bank.description) + "\n\n";
    terms += *bank.legal + "\n";
    const fs::path p = folder / "Terms of use.txt";
    if (int e = tramsel::base::files::write_atomically(p.string(), terms)) return refuse<R>(write_error(p, e));
  }
  const std::string bank_field = "Users/" + label;
  sweep_bank_patches(folder, bank_field, 0);

  const std::string author = trimmed(bank.author);
  BankFolderWrite out{0, folder};
  for (std::size_t i = 0; i < bank.patches.size(); ++i) {
    const BankPatch& p = bank.patches[i];
    if (blank(p.params)) continue;
    const std::vector<std::string> pieces = split_category_path(p.category);
    fs::path dir = folder;
    std::string category_label;
    for (const std::string& piece : pieces) {
      dir /= piece;
      category_label += (category_label.empty() ? "" : "/") + piece;
    }
    PatchFileRecord r = patch_meta_defaults(p.name, p.params);
    r.category = p.category;
    r.mood = p.mood;
    r.designer = !p.designer.empty() ? p.designer : !author.empty() ? author : std::string("Imported");
    r.author = "Tonewright";
    r.origin = "qel";
    r.bank = bank_field + (category_label.empty() ? "" : "/" + category_label);
    r.slot = i;
    if (std::string e = write_patch_file(dir / (pad4(i) + "_" + safe_name(p.name) + ".tonewright"), r); !e.empty())
      return refuse<R>(e);
    ++out.written;
  }
  return {std::move(out), {}};
}

json::Value bank_info(std::string_view bank) {
  if (!bank.starts_with("Users/")) return json::Value();
  const std::string_view rest = bank.substr(6);
  const std::string_view label = rest.substr(0, rest.find('/'));
  if (blank(label)) return json::Value();
  const fs::path folder = users_dir() / safe_name(label);
  std::optional<json::Value> manifest;
  if (FileRead m = read_bounded(folder / "bank.json", kMaxManifest); !m.error && !m.too_large) {
    auto v = json::parse(std::string_view(reinterpret_cast<const char*>(m.bytes.data()), m.bytes.size()));
    if (v && !v->is_null()) manifest = std::move(*v);
  }
  std::optional<std::string> cover;
  for (const char* name : {"cover.jpg", "cover.png"}) {
    FileRead c = read_bounded(folder / name, kMaxPicture);
    if (c.error || c.too_large) continue;
    if (auto mime = picture_mime_type(c.bytes)) {
      cover = data_url(*mime, c.bytes);
      break;
    }
  }
  if (!manifest && !cover) return json::Value();
  auto text_of = [&](const char* key) -> std::optional<std::string> {
    const json::Value* v = manifest && manifest->is_object() ? manifest->find(key) : nullptr;
    if (v && v->is_string()) return std::string(v->as_string());
    return std::nullopt;
  };
  json::Value out = json::Value::object();
  out.set("author", json::Value(text_of("author").value_or("")));
  out.set("cover", cover ? json::Value(*cover) : json::Value());
  out.set("description", json::Value(text_of("description").value_or("")));
  out.set("name", json::Value(text_of("name").value_or(std::string(label))));
  return out;
}

BankResult<std::string> read_image(std::string_view path, const PathGate& may_read) {
  const fs::path p{std::string(path)};
  const std::string_view ext = extension_of(p);
  const std::string not_picture = "not a picture: " + std::string(path);
  if (ext.empty() || !text::is_valid_utf8(ext)) return refuse<std::string>(not_picture);
  const std::string lower = text::ascii_lower(ext);
  std::string_view mime;
  if (lower == "png") mime = "image/png";
  else if (lower == "jpg" || lower == "jpeg") mime = "image/jpeg";
  else if (lower == "webp") mime = "image/webp";
  else if (lower == "bmp") mime = "image/bmp";
  else if (lower == "gif") mime = "image/gif";
  else return refuse<std::string>(not_picture);
  if (may_read)
    if (auto refusal = may_read(p)) return refuse<std::string>(*refusal);
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(p, ec);
  if (ec) return refuse<std::string>(std::string(path) + ": " + ec.message());
  if (size > kMaxPicture) return refuse<std::string>("the picture is larger than 40 MB");
  FileRead f = read_bounded(p, kMaxPicture);
  if (f.error) return refuse<std::string>(system_error_text(path, f.error));
  if (f.too_large) return refuse<std::string>("the picture is larger than 40 MB");
  return {data_url(mime, f.bytes), {}};
}

// ---- soundbank commands ----

BankResult<fs::path> export_file_path(std::string_view name, const std::optional<std::string>& destination) {
  const std::string file = safe_name(name) + ".qel";
  if (!destination || blank(*destination)) return {exports_dir() / file, {}};
  const std::string dest = trimmed(*destination);
  const fs::path d{dest};
  if (!d.is_absolute()) return refuse<fs::path>("choose a full folder path for the export: " + dest);
  std::error_code ec;
  if (lower_extension(d) == "qel" && !fs::is_directory(d, ec)) return {d, {}};
  return {d / file, {}};
}

BankResult<std::string> export_qel(const ExportRequest& q, const PathGate& may_write) {
  const bool factory = q.kind && text::equals_ascii_nocase(*q.kind, "factory");
  Soundbank bank;
  if (!q.paths.empty()) {
    for (const std::string& path : q.paths) {
      CheckedPath checked = validate_patch_path(path, factory_patches_dir());
      if (!checked) checked = validate_patch_path(path, users_dir());
      if (!checked) return refuse<std::string>(checked.error);
      PatchFileRead r = read_patch_file(checked.path);
      if (!r) return refuse<std::string>(r.error);
      bank.patches.push_back({r.record.name, bank_category_for_patch(r.record.bank, r.record.category), r.record.mood,
                              r.record.designer, r.record.params});
    }
  } else if (q.category) {
    auto gathered = bank_from_folder(factory ? factory_patches_dir() : users_dir(), q.name,
                                     factory ? BankKind::Factory : BankKind::User, "", *q.category);
    if (!gathered) return refuse<std::string>(gathered.error);
    bank.patches = std::move(gathered.value->patches);
  }
  if (bank.patches.empty()) return refuse<std::string>("nothing selected to export");
  bank.name = q.name;
  bank.kind = factory ? BankKind::Factory : BankKind::User;
  bank.owner = factory ? "Factory" : "Users";
  bank.description = q.description.value_or("");
  bank.author = q.author.value_or("");
  bank.legal = q.legal;
  if (q.cover) bank.cover = strip_prefixes(*q.cover);
  std::string password = factory ? factory_bank_password() : q.password.value_or("");
  if (!factory && blank(password)) return refuse<std::string>("a password is required to export a soundbank");
  auto sealed_bank = write_soundbank(bank, password, sealed::new_bank_seed());
  if (!sealed_bank) return refuse<std::string>(sealed_bank.error);
  auto target = export_file_path(q.name, q.destination);
  if (!target) return refuse<std::string>(target.error);
  const fs::path& t = *target.value;
  if (may_write)
    if (auto refusal = may_write(t)) return refuse<std::string>(*refusal);
  std::error_code ec;
  if (t.has_parent_path()) {
    fs::create_directories(t.parent_path(), ec);
    if (ec) return refuse<std::string>(display_path(t.parent_path()) + ": " + ec.message());
  }
  const std::vector<std::uint8_t>& bytes = *sealed_bank.value;
  if (int e = tramsel::base::files::write_atomically(
          t.string(), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
    return refuse<std::string>(write_error(t, e));
  return {display_path(t), {}};
}

BankResult<json::Value> inspect_qel(std::string_view path, const PathGate& may_read) {
  auto file = read_soundbank_file(path, may_read);
  if (!file) return refuse<json::Value>(file.error);
  auto info = inspect_soundbank(*file.value);
  if (!info) return refuse<json::Value>(info.error);
  const SoundbankInfo& i = *info.value;
  json::Value out = json::Value::object();
  out.set("author", json::Value(i.author));
  out.set("count", json::Value(static_cast<unsigned long long>(i.count)));
  // The header is the file's word only: a cover reaches the page as a picture or not at all.
  const bool picture = i.cover_type && (*i.cover_type == "image/jpeg" || *i.cover_type == "image/png");
  out.set("cover", i.cover && picture ? json::Value("data:" + *i.cover_type + ";base64," + *i.cover) : json::Value());
  out.set("description", json::Value(i.description));
  out.set("legal", i.legal ? json::Value(*i.legal) : json::Value());
  out.set("name", json::Value(i.name));
  out.set("path", json::Value(std::string(path)));
  return {std::move(out), {}};
}

BankResult<json::Value> import_qel(std::string_view path, std::string_view password,
                                   const std::optional<std::string>& approved, const PathGate& may_read) {
  if (blank(password)) return refuse<json::Value>("this bank needs its password");
  auto file = read_soundbank_file(path, may_read);
  if (!file) return refuse<json::Value>(file.error);
  auto opened = read_soundbank(*file.value, password, approved);
  if (!opened) return refuse<json::Value>(opened.error);
  file.value.reset();
  Soundbank& bank = *opened.value;
  bank.owner.clear();
  auto written = write_bank_folder(users_dir(), bank);
  if (!written) return refuse<json::Value>(written.error);
  std::set<std::string> seen;
  json::Value categories = json::Value::array();
  for (const BankPatch& p : bank.patches)
    if (seen.insert(p.category).second) categories.push_back(json::Value(p.category));
  json::Value out = json::Value::object();
  out.set("bank", json::Value(bank.name));
  out.set("categories", std::move(categories));
  out.set("owner", json::Value(""));
  out.set("written", json::Value(static_cast<unsigned long long>(written.value->written)));
  return {std::move(out), {}};
}

}  // namespace tonewright
