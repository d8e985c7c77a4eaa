// The site configuration file: fields three at a time (database path, picture
// address, program address), read as free-field input.
#include "guidance/site_config.h"

#include <string>

#include "platform/codepage.h"
#include "platform/drives.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace quillow {

SiteConfigValues SiteConfig;

namespace {

// The whole file, as windows-1252 text turned into UTF-8.
std::string ReadConfigFile(const std::string& path) {
  return Windows1252ToUtf8(ReadFileBytes(path));
}

// Free-field input: each field ends at a comma or a line end; a field between
// double quotes may hold commas and loses its quotes; blanks before a field
// are skipped, and so are empty lines where a field would begin a line.
class FieldReader {
 public:
  explicit FieldReader(std::string text) : text_(std::move(text)) {}

  // True when nothing but blanks and line ends is left, so that a line end
  // after the last group does not count as the start of another one.
  bool AtEnd() {
    SkipBlanksAndLineEnds();
    return position_ >= text_.size();
  }

  std::string ReadField() {
    if (at_line_start_) {
      SkipBlanksAndLineEnds();
    } else {
      SkipBlanks();
    }
    if (position_ >= text_.size()) Raise(kInputPastEndOfFile);

    std::string field;
    if (text_[position_] == '"') {
      const std::size_t close = text_.find_first_of("\"\r\n", position_ + 1);
      const std::size_t end = close == std::string::npos ? text_.size() : close;
      field = text_.substr(position_ + 1, end - position_ - 1);
      position_ = end;
      if (position_ < text_.size() && text_[position_] == '"') ++position_;
      // Whatever stands between the closing quote and the delimiter is no
      // part of the value.
      position_ = std::min(text_.find_first_of(",\r\n", position_), text_.size());
    } else {
      const std::size_t end = std::min(text_.find_first_of(",\r\n", position_), text_.size());
      field = text_.substr(position_, end - position_);
      field.erase(field.find_last_not_of(" \t") + 1);
      position_ = end;
    }
    SkipDelimiter();
    return field;
  }

 private:
  bool IsBlank(char c) const { return c == ' ' || c == '\t'; }

  void SkipBlanks() {
    while (position_ < text_.size() && IsBlank(text_[position_])) ++position_;
  }

  void SkipBlanksAndLineEnds() {
    while (position_ < text_.size() &&
           (IsBlank(text_[position_]) || text_[position_] == '\r' || text_[position_] == '\n')) {
      ++position_;
    }
  }

  // A comma, or one line end (CR LF, CR or LF), or the end of the text.
  void SkipDelimiter() {
    at_line_start_ = true;
    if (position_ >= text_.size()) return;
    if (text_[position_] == ',') {
      ++position_;
      at_line_start_ = false;
      return;
    }
    if (text_[position_] == '\r') ++position_;
    if (position_ < text_.size() && text_[position_] == '\n') ++position_;
  }

  std::string text_;
  std::size_t position_ = 0;
  bool at_line_start_ = true;
};

}  // namespace

void ReadSiteConfig() {
  FieldReader reader(ReadConfigFile(ResolveDrivePath(kSiteConfigPath)));
  while (!reader.AtEnd()) {
    SiteConfig.DatabasePath = reader.ReadField();
    SiteConfig.ImageBase = reader.ReadField();
    SiteConfig.ActionBase = reader.ReadField();
  }
  SiteConfig.SituationImageBase = SiteConfig.ImageBase + "/SitImage";
  SiteConfig.ContextImageBase = SiteConfig.ImageBase + "/CxtImage";
  SiteConfig.ExampleImageBase = SiteConfig.ImageBase + "/ExeImage";
}

}  // namespace quillow
