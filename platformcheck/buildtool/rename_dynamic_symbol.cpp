// rename_dynamic_symbol <library.so> <link name> <export name>
//
// Gives an exported function of a shared library a name that the linkers
// will not take: a name holding '@' (a stdcall-decorated name) is read by
// every ELF linker as a symbol version. The function is linked under a
// stand-in name of the same length and the same GNU hash; this tool then
// overwrites the stand-in's bytes in the dynamic string table. Hash tables,
// bloom filter and symbol order stay valid because the hash is unchanged.
//
// Refuses (exit 1) when the library carries a SysV hash table, when the two
// names differ in length or hash, or when another string of the dynamic
// section shares the stand-in's bytes. Running it again is a no-op.
#include <elf.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::uint32_t GnuHash(std::string_view name) {
  std::uint32_t h = 5381;
  for (char c : name) h = h * 33 + static_cast<unsigned char>(c);
  return h;
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "rename_dynamic_symbol: %s\n", why.c_str());
  return 1;
}

class Image {
 public:
  explicit Image(std::vector<char> bytes) : bytes_(std::move(bytes)) {}

  template <typename T>
  const T* At(std::uint64_t offset, std::uint64_t count = 1) const {
    if (offset > bytes_.size() || count * sizeof(T) > bytes_.size() - offset) return nullptr;
    return reinterpret_cast<const T*>(bytes_.data() + offset);
  }

 private:
  std::vector<char> bytes_;
};

struct Sections {
  const Elf64_Shdr* dynsym = nullptr;
  const Elf64_Shdr* dynstr = nullptr;
  const Elf64_Shdr* dynamic = nullptr;
  const Elf64_Shdr* verneed = nullptr;
  const Elf64_Shdr* verdef = nullptr;
  bool gnuHash = false;
  bool sysvHash = false;
};

bool FindSections(const Image& image, Sections& out, std::string& why) {
  const auto* header = image.At<Elf64_Ehdr>(0);
  if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
      header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_ident[EI_DATA] != ELFDATA2LSB) {
    why = "not a 64-bit little-endian ELF file";
    return false;
  }
  const auto* sections = image.At<Elf64_Shdr>(header->e_shoff, header->e_shnum);
  if (!sections) {
    why = "section headers out of the file";
    return false;
  }
  for (std::size_t i = 0; i < header->e_shnum; ++i) {
    const Elf64_Shdr& s = sections[i];
    switch (s.sh_type) {
      case SHT_DYNSYM:
        out.dynsym = &s;
        if (s.sh_link < header->e_shnum) out.dynstr = &sections[s.sh_link];
        break;
      case SHT_DYNAMIC:
        out.dynamic = &s;
        break;
      case SHT_GNU_verneed:
        out.verneed = &s;
        break;
      case SHT_GNU_verdef:
        out.verdef = &s;
        break;
      case SHT_GNU_HASH:
        out.gnuHash = true;
        break;
      case SHT_HASH:
        out.sysvHash = true;
        break;
    }
  }
  if (!out.dynsym || !out.dynstr || !image.At<char>(out.dynstr->sh_offset, out.dynstr->sh_size)) {
    why = "no dynamic symbol table";
    return false;
  }
  if (out.sysvHash || !out.gnuHash) {
    why = "the library must carry a GNU hash table only (link with --hash-style=gnu)";
    return false;
  }
  return true;
}

// Every offset into the dynamic string table that something other than the
// symbol `self` refers to.
std::vector<std::uint64_t> OtherStringRefs(const Image& image, const Sections& s,
                                           std::size_t self) {
  std::vector<std::uint64_t> refs;
  const std::size_t count = s.dynsym->sh_size / sizeof(Elf64_Sym);
  if (const auto* syms = image.At<Elf64_Sym>(s.dynsym->sh_offset, count))
    for (std::size_t i = 0; i < count; ++i)
      if (i != self) refs.push_back(syms[i].st_name);
  if (s.dynamic) {
    const std::size_t n = s.dynamic->sh_size / sizeof(Elf64_Dyn);
    if (const auto* dyn = image.At<Elf64_Dyn>(s.dynamic->sh_offset, n))
      for (std::size_t i = 0; i < n; ++i)
        if (dyn[i].d_tag == DT_NEEDED || dyn[i].d_tag == DT_SONAME || dyn[i].d_tag == DT_RPATH ||
            dyn[i].d_tag == DT_RUNPATH)
          refs.push_back(dyn[i].d_un.d_val);
  }
  if (s.verneed) {
    std::uint64_t at = s.verneed->sh_offset;
    while (const auto* need = image.At<Elf64_Verneed>(at)) {
      refs.push_back(need->vn_file);
      std::uint64_t auxAt = at + need->vn_aux;
      for (unsigned k = 0; k < need->vn_cnt; ++k) {
        const auto* aux = image.At<Elf64_Vernaux>(auxAt);
        if (!aux) break;
        refs.push_back(aux->vna_name);
        if (!aux->vna_next) break;
        auxAt += aux->vna_next;
      }
      if (!need->vn_next) break;
      at += need->vn_next;
    }
  }
  if (s.verdef) {
    std::uint64_t at = s.verdef->sh_offset;
    while (const auto* def = image.At<Elf64_Verdef>(at)) {
      std::uint64_t auxAt = at + def->vd_aux;
      for (unsigned k = 0; k < def->vd_cnt; ++k) {
        const auto* aux = image.At<Elf64_Verdaux>(auxAt);
        if (!aux) break;
        refs.push_back(aux->vda_name);
        if (!aux->vda_next) break;
        auxAt += aux->vda_next;
      }
      if (!def->vd_next) break;
      at += def->vd_next;
    }
  }
  return refs;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Fail("usage: rename_dynamic_symbol <library.so> <link name> <export name>");
  const std::string path = argv[1];
  const std::string_view from = argv[2], to = argv[3];
  if (from.size() != to.size() || GnuHash(from) != GnuHash(to))
    return Fail("the names differ in length or GNU hash");

  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("cannot read " + path);
  Image image(std::vector<char>(std::istreambuf_iterator<char>(in), {}));
  in.close();

  Sections s;
  std::string why;
  if (!FindSections(image, s, why)) return Fail(path + ": " + why);

  const std::uint64_t strBase = s.dynstr->sh_offset, strSize = s.dynstr->sh_size;
  const std::size_t count = s.dynsym->sh_size / sizeof(Elf64_Sym);
  const auto* syms = image.At<Elf64_Sym>(s.dynsym->sh_offset, count);
  if (!syms) return Fail(path + ": dynamic symbols out of the file");
  auto nameOf = [&](std::size_t i) -> std::string_view {
    const std::uint64_t off = syms[i].st_name;
    if (off >= strSize) return {};
    const char* p = image.At<char>(strBase + off);
    return std::string_view(p, strnlen(p, strSize - off));
  };

  for (std::size_t i = 0; i < count; ++i) {
    if (nameOf(i) == to) return 0;  // renamed already
    if (nameOf(i) != from) continue;
    const std::uint64_t begin = syms[i].st_name, end = begin + from.size() + 1;
    for (std::uint64_t ref : OtherStringRefs(image, s, i))
      if (ref >= begin && ref < end) return Fail(path + ": another string shares the link name");
    // Only the name's bytes change: the file keeps its mode and the rest of
    // its content.
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(strBase + begin));
    out.write(to.data(), static_cast<std::streamsize>(to.size()));
    if (!out) return Fail("cannot write " + path);
    return 0;
  }
  return Fail(path + ": no dynamic symbol " + std::string(from));
}
