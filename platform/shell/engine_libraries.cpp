#include "platform/shell/engine_libraries.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "base/files/files.h"

namespace tramsel::platform::shell {

namespace {

// The engine's library, and what draws for it without a GPU.
constexpr char kEngineLibrary[] = "libwebkit2gtk-4.1.so.0";
constexpr char kSoftwareGlDriver[] = "dri/swrast_dri.so";
// Those of their libraries that bind most of their own symbols: the speech
// synthesiser's largest voice, whose tables are all exported, and the
// compiler the software GL driver is built on.
constexpr char kEngineHeavy[] = "libflite_cmu_time_awb.so";
constexpr char kDriverHeavy[] = "libLLVM";
// A string table larger than this is no library's we look at.
constexpr std::size_t kLargestStringTable = 16u << 20;

// The folder the system's libraries are in: the C library's.
std::string system_library_dir() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&dlopen), &info) || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool is_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The library that `needer` names and whose name starts with `prefix`, as a path in `dir`.
std::string needed_with_prefix(const std::string& dir, const std::string& needer, const char* prefix) {
  for (const auto& name : needed_libraries(needer)) {
    if (name.rfind(prefix, 0) != 0 || name.find('/') != std::string::npos) continue;
    std::string path = dir + "/" + name;
    if (is_file(path)) return path;
  }
  return {};
}

}  // namespace

std::vector<std::string> needed_libraries(const std::string& path) {
  std::vector<std::string> out;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  Elf64_Ehdr eh;
  if (!base::files::read_all_at(fd, &eh, sizeof eh, 0) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_phentsize != sizeof(Elf64_Phdr) || eh.e_phnum == 0 || eh.e_phnum > 256) {
    close(fd);
    return out;
  }
  std::vector<Elf64_Phdr> ph(eh.e_phnum);
  if (!base::files::read_all_at(fd, ph.data(), ph.size() * sizeof(Elf64_Phdr), off_t(eh.e_phoff))) {
    close(fd);
    return out;
  }
  // Addresses of the dynamic section are where the file is mapped: a loaded segment tells its place in the file.
  auto file_offset = [&](Elf64_Addr addr) -> off_t {
    for (const auto& p : ph)
      if (p.p_type == PT_LOAD && addr >= p.p_vaddr && addr < p.p_vaddr + p.p_filesz) return off_t(p.p_offset + (addr - p.p_vaddr));
    return -1;
  };
  for (const auto& p : ph) {
    if (p.p_type != PT_DYNAMIC || p.p_filesz == 0 || p.p_filesz > (1u << 20)) continue;
    std::vector<Elf64_Dyn> dyn(p.p_filesz / sizeof(Elf64_Dyn));
    if (!base::files::read_all_at(fd, dyn.data(), dyn.size() * sizeof(Elf64_Dyn), off_t(p.p_offset))) break;
    Elf64_Addr strtab = 0;
    std::size_t strsz = 0;
    std::vector<std::size_t> names;
    for (const auto& d : dyn) {
      if (d.d_tag == DT_NULL) break;
      if (d.d_tag == DT_STRTAB) strtab = d.d_un.d_ptr;
      if (d.d_tag == DT_STRSZ) strsz = d.d_un.d_val;
      if (d.d_tag == DT_NEEDED) names.push_back(d.d_un.d_val);
    }
    off_t at = strtab ? file_offset(strtab) : -1;
    if (at < 0 || strsz == 0 || strsz > kLargestStringTable) break;
    std::string table(strsz, '\0');
    if (!base::files::read_all_at(fd, table.data(), strsz, at)) break;
    for (std::size_t n : names)
      if (n < strsz) out.emplace_back(table.c_str() + n);
    break;
  }
  close(fd);
  return out;
}

EngineLibraries engine_libraries_to_load_first(bool software_gl) {
  EngineLibraries out;
  std::string dir = system_library_dir();
  if (dir.empty()) return out;
  std::string voice = needed_with_prefix(dir, dir + "/" + kEngineLibrary, kEngineHeavy);
  if (!voice.empty()) {
    out.for_this_process.push_back(voice);
    out.for_engine_processes.push_back(voice);
  }
  // Only the page's processes: here the driver is set up while they start, off the page's way.
  if (software_gl) {
    std::string compiler = needed_with_prefix(dir, dir + "/" + kSoftwareGlDriver, kDriverHeavy);
    if (!compiler.empty()) out.for_engine_processes.push_back(compiler);
  }
  return out;
}

void load_engine_libraries_first() {
  for (const auto& path : engine_libraries_to_load_first(false).for_this_process) dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
}

}  // namespace tramsel::platform::shell
