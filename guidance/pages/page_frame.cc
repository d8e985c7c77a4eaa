// The frame every page of the dialogue opens with.
#include "guidance/pages/page_frame.h"

#include "gateway/response.h"

namespace quillow {

void EmitPageHead(std::string_view title, std::string_view body_tag) {
  EmitLine("Content-type: text/html");
  EmitLine("");
  EmitLine("<HTML><HEAD><TITLE>");
  EmitLine(title);
  EmitLine("</TITLE></HEAD>");
  EmitLine(body_tag);
}

}  // namespace quillow
