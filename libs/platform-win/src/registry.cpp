// The portable half of the registry values: their data.
#include "platform_win/registry.h"

#include "platform_win/wide.h"

namespace platform_win {

std::vector<std::string> realm_gateway_list(std::string_view ip) {
  return {"1002", "01", std::string(ip), "-3", "Vexmoor", ""};
}

std::u16string pack_multi_sz(const std::vector<std::string>& strings) {
  std::u16string data;
  for (const std::string& s : strings) data += to_wide(s);
  data.push_back(u'\0');
  return data;
}

}  // namespace platform_win
