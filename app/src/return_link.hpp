#pragma once
// Reading the sign-in return: the URL-open event's payload and the tests of one return link.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lurdek/url/url.hpp"

namespace lurdek::app {

struct ReturnLink {
  std::string stavrik;  // the Stavrik's https origin, exactly as https_origin writes it
  std::string code;
};

// The links of the payload; none when it is anything but a JSON array of absolute URL texts.
std::optional<std::vector<url::Url>> read_links(std::string_view payload);

// The link's Stavrik and code when it is a well-formed return link, else none.
std::optional<ReturnLink> check_return_link(const url::Url& link);

}  // namespace lurdek::app
