// The frame every page of the dialogue opens with.
#ifndef QUILLOW_GUIDANCE_PAGES_PAGE_FRAME_H_
#define QUILLOW_GUIDANCE_PAGES_PAGE_FRAME_H_

#include <string_view>

namespace quillow {

// The six lines that open a page: "Content-type: text/html", the empty line
// that ends the header, the head with its title, and the body tag.
void EmitPageHead(std::string_view title = "Current Context", std::string_view body_tag = "<BODY>");

}  // namespace quillow

#endif  // QUILLOW_GUIDANCE_PAGES_PAGE_FRAME_H_
