#include "penwick/src/lib/run_editor.h"

const tramsel::base::AssetTable& penwick_page_assets();

int main(int argc, char** argv) { penwick::run_editor(argc, argv, penwick_page_assets()); }
