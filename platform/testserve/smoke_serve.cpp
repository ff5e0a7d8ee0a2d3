// Serves the smoke page for the browser test: prints its URL, then serves
// until standard input closes.
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/testserve/asset_server.h"

const tramsel::base::AssetTable& smoke_page_assets();

int main() {
  tramsel::platform::AssetServer server(smoke_page_assets());
  std::cout << server.url() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
