// The address rule on any typed text: an accepted address is always the canonical form of one label,
// and normalising that canonical form again gives itself.

#include <string>

#include "fuzz_check.hpp"
#include "lurdek/core/address.hpp"

using lurdek::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto checked = lurdek::core::normalize_address(lurdek::fuzz::as_text(data, size));
  if (!checked) return 0;
  const std::string& href = checked->canonical.href();
  const auto host = checked->canonical.host();
  check(host.has_value(), "the canonical address has a host");
  const auto label = lurdek::core::label_before_suffix(*host);
  check(label && lurdek::core::is_dns_label(*label),
        "the canonical host is one label under the trusted domain");
  check(href == "https://" + std::string(*host) + "/", "the canonical address is the bare https host");
  const auto again = lurdek::core::normalize_address(href);
  check(again && again->canonical.href() == href, "the canonical address normalises to itself");
  return 0;
}
