// The version record of each built page program, read out of the program file
// itself: its section must survive every link option that drops what no code
// refers to, and hold the five fields each program is known by.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/files.h"

namespace quillow {
namespace {

constexpr std::string_view kVersionSection = ".quillow_version";

// An ELF structure copied out of the file image at offset, when the image
// holds it whole.
template <typename Structure>
std::optional<Structure> StructureAt(std::string_view image, uint64_t offset) {
  if (offset > image.size() || image.size() - offset < sizeof(Structure)) return std::nullopt;
  Structure structure;
  std::memcpy(&structure, image.data() + offset, sizeof structure);
  return structure;
}

// The bytes of the named section of a 64-bit ELF file image, or nothing and
// the reason in *problem. The section headers and their name table are
// checked against the image's size, so that a truncated or foreign file
// fails the test instead of reading past it.
std::optional<std::string> SectionBytes(std::string_view image, std::string_view name,
                                        std::string* problem) {
  std::optional<Elf64_Ehdr> header = StructureAt<Elf64_Ehdr>(image, 0);
  if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
      header->e_ident[EI_CLASS] != ELFCLASS64) {
    *problem = "not a 64-bit ELF file";
    return std::nullopt;
  }
  if (header->e_shentsize != sizeof(Elf64_Shdr) || header->e_shstrndx == SHN_UNDEF ||
      header->e_shstrndx >= header->e_shnum) {
    *problem = "no section header table that this reader can follow";
    return std::nullopt;
  }
  auto section_header = [&](uint64_t index) {
    return StructureAt<Elf64_Shdr>(image, header->e_shoff + index * sizeof(Elf64_Shdr));
  };
  std::optional<Elf64_Shdr> names = section_header(header->e_shstrndx);
  if (!names || names->sh_offset > image.size() ||
      image.size() - names->sh_offset < names->sh_size) {
    *problem = "a section name table outside the file";
    return std::nullopt;
  }
  std::string_view name_table = image.substr(names->sh_offset, names->sh_size);
  for (uint64_t index = 0; index < header->e_shnum; ++index) {
    std::optional<Elf64_Shdr> section = section_header(index);
    if (!section || section->sh_name >= name_table.size()) {
      *problem = "a section header outside the file";
      return std::nullopt;
    }
    std::string_view section_name = name_table.substr(section->sh_name);
    if (section_name.substr(0, section_name.find('\0')) != name) continue;
    if (section->sh_type == SHT_NOBITS || section->sh_offset > image.size() ||
        image.size() - section->sh_offset < section->sh_size) {
      *problem = "section " + std::string(name) + " has no bytes in the file";
      return std::nullopt;
    }
    return std::string(image.substr(section->sh_offset, section->sh_size));
  }
  *problem = "no section " + std::string(name) + " (dropped at the link?)";
  return std::nullopt;
}

// The record's fields: texts each ended by a NUL. The NUL bytes after the
// last one pad the section (a sanitized build puts a guard zone there).
std::vector<std::string> Fields(std::string_view record) {
  while (!record.empty() && record.back() == '\0') record.remove_suffix(1);
  std::vector<std::string> fields;
  while (!record.empty()) {
    size_t end = record.find('\0');
    fields.emplace_back(record.substr(0, end));
    if (end == std::string_view::npos) break;
    record.remove_prefix(end + 1);
  }
  return fields;
}

TEST(VersionRecord, EveryProgramCarriesItsOwnRecord) {
  const struct {
    const char* program;
    const char* product_name;  // the program's application title
  } cases[] = {
      {"wayPick", "Quillow"},   {"goalPick", "QUILLOW"},   {"matchPick", "Quillow"},
      {"entryStep", "Quillow"}, {"actStep", "Quillow"},    {"schemeStep", "Quillow"},
      {"forkStep", "Quillow"},  {"followStep", "Quillow"}, {"sampleStep", "Quillow"},
      {"aboutStep", "Quillow"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string path = std::string(QUILLOW_CGI_DIR) + "/" + c.program + ".exe";
    std::string problem;
    std::optional<std::string> record =
        SectionBytes(testing::ReadWholeFile(path), kVersionSection, &problem);
    if (!record) {
      ADD_FAILURE() << path << ": " << problem;
      continue;
    }
    const std::string program = c.program;
    EXPECT_EQ(Fields(*record), (std::vector<std::string>{
                                   "FileVersion=1.00",
                                   "ProductVersion=1.00",
                                   "ProductName=" + std::string(c.product_name),
                                   "InternalName=" + program,
                                   "OriginalFilename=" + program + ".exe",
                               }))
        << path;
  }
}

}  // namespace
}  // namespace quillow
