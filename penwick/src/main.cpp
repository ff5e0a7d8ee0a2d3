#include <cstdio>

#include "base/assets/asset_table.h"

const tramsel::base::AssetTable& penwick_page_assets();

int main() {
  // Until the shell lands the program only proves its page is built in.
  return penwick_page_assets().find("index.html") ? 0 : 1;
}
